#!/usr/bin/env python3
"""Swaybody's table generator: reads swaybody_variables.txt, checks its lists, and writes
Swaybody_tables.h, Swaybody_tables.cpp and Swaybody_init.xml (or, with --check, compares them).

Usage: gen_swaybody_tables.py [--data FILE] [--out-dir DIR | --check]
Exit status 0 on success, 1 on a data error or (with --check) on a generated file that differs.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA_FILE = os.path.join(HERE, "swaybody_variables.txt")
OUTPUTS = ("Swaybody_tables.h", "Swaybody_tables.cpp", "Swaybody_init.xml")

# The model's counts; the lists must match them exactly.
EXPECTED_COUNTS = {
    "states": 2,
    "algebraics": 948,
    "parameters": 101,
    "aliases": 414,
    "integer algebraics": 27,
    "integer parameters": 12,
    "integer aliases": 6,
    "boolean parameters": 13,
    "string parameters": 20,
    "functions": 34,
}
EXPECTED_ALIAS_TARGETS = {"state": 13, "algebraic": 253, "parameter": 148}
EXPECTED_NEGATED_ALIASES = 25

FIRST_ID = 1000
NO_ID = -1
# Type codes of var_attr.
REAL_CODE, INTEGER_CODE, BOOLEAN_CODE, STRING_CODE = 1, 20, 24, 2

LIST_LINE = re.compile(r"^- (\d+)-(\d+): (.*)$")
POSITION = re.compile(r"^(\d+):(\d+) - (\d+):(\d+)$")
FLAGS_PER_LINE = 32
SUBSCRIPT = re.compile(r"\[[^\]]*\]$")


class DataError(Exception):
    """A fault in the data file; the message names the line or the entry."""


# ---- Reading the data file ----

def sections(text):
    """Maps each section name to its (line number, text) lines, comments and blanks dropped."""
    result = {}
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            if current in result:
                raise DataError(f"line {number}: section [{current}] appears twice")
            result[current] = []
        elif current is None:
            raise DataError(f"line {number}: text before the first section")
        else:
            result[current].append((number, line))
    return result


def section(secs, name):
    if name not in secs:
        raise DataError(f"section [{name}] is missing")
    return secs[name]


def list_items(lines, separator, what):
    """The items of "- a-b: ..." lines, checking that the ranges follow on from 0."""
    items = []
    for number, line in lines:
        match = LIST_LINE.match(line)
        if not match:
            raise DataError(f"line {number}: not a list line of {what}")
        first, last, body = int(match.group(1)), int(match.group(2)), match.group(3)
        if first != len(items):
            raise DataError(f"line {number}: {what} range starts at {first}, expected {len(items)}")
        parts = body.split(separator)
        if last - first + 1 != len(parts):
            raise DataError(
                f"line {number}: {what} range {first}-{last} holds {len(parts)} entries")
        for part in parts:
            if not part or part != part.strip() or " " in part and separator == ", ":
                raise DataError(f"line {number}: malformed entry '{part}' of {what}")
        items.extend(parts)
    return items


def check_count(what, items):
    expected = EXPECTED_COUNTS[what]
    if len(items) != expected:
        raise DataError(f"{what}: {len(items)} entries, the model has {expected}")


def alias_items(lines, what):
    """(alias, target, negate) of each "alias = target" or "alias = -target" item."""
    result = []
    for item in list_items(lines, "; ", what):
        name, sep, target = item.partition(" = ")
        if not sep or " " in name or " " in target or not name or not target:
            raise DataError(f"{what}: malformed alias '{item}'")
        negate = target.startswith("-")
        result.append((name, target[1:] if negate else target, negate))
    return result


def key_values(lines):
    result = {}
    for number, line in lines:
        key, sep, value = line.partition(" = ")
        if not sep:
            raise DataError(f"line {number}: expected 'key = value'")
        result[key] = value
    return result


def position(text, where):
    match = POSITION.match(text)
    if not match:
        raise DataError(f"{where}: malformed position '{text}'")
    return tuple(int(g) for g in match.groups())


def declared_member(name):
    """The declaration an entry belongs to: der(x) belongs to x, an element to its array."""
    while name.startswith("der(") and name.endswith(")"):
        name = name[4:-1]
    return SUBSCRIPT.sub("", name)


class Model:
    """Everything the generated files hold, checked."""

    def __init__(self, text):
        secs = sections(text)
        self.model = key_values(section(secs, "model"))
        for key in ("name", "fileprefix", "dir", "guid"):
            if key not in self.model:
                raise DataError(f"[model]: '{key}' is missing")
        if not re.fullmatch(r"\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\}", self.model["guid"]):
            raise DataError(f"[model]: guid '{self.model['guid']}' is not a GUID in braces")
        self.experiment = key_values(section(secs, "experiment"))

        self.states = self._names(secs, "states")
        self.derivatives = [f"der({s})" for s in self.states]
        self.algebraics = self._names(secs, "algebraics")
        self.parameters = self._names(secs, "parameters")
        self.int_algebraics = self._names(secs, "integer algebraics")
        self.int_parameters = self._names(secs, "integer parameters")
        self.bool_parameters = self._names(secs, "boolean parameters")
        self.string_parameters = self._names(secs, "string parameters")
        self.aliases = alias_items(section(secs, "aliases"), "aliases")
        check_count("aliases", self.aliases)
        self.int_aliases = alias_items(section(secs, "integer aliases"), "integer aliases")
        check_count("integer aliases", self.int_aliases)

        self._index_names()
        self._resolve_aliases()
        self._read_enumerations(section(secs, "enumeration parameters"))
        self._read_declarations(section(secs, "declarations"))
        self._assign_ids()
        self._read_functions(section(secs, "functions"))
        self._read_equation_blocks(section(secs, "equation blocks"))
        self._read_start_values(section(secs, "start values"))

    def _names(self, secs, what):
        items = list_items(section(secs, what), ", ", what)
        check_count(what, items)
        return items

    def _index_names(self):
        """Every name once, with its kind and position in its table."""
        self.where = {}
        tables = [
            ("state", self.states), ("derivative", self.derivatives),
            ("algebraic", self.algebraics), ("parameter", self.parameters),
            ("alias", [a[0] for a in self.aliases]),
            ("integer algebraic", self.int_algebraics),
            ("integer parameter", self.int_parameters),
            ("integer alias", [a[0] for a in self.int_aliases]),
            ("boolean parameter", self.bool_parameters),
            ("string parameter", self.string_parameters),
        ]
        for kind, names in tables:
            for index, name in enumerate(names):
                if name in self.where:
                    raise DataError(f"name '{name}' appears twice")
                self.where[name] = (kind, index)

    def _resolve_aliases(self):
        self.alias_targets = []
        counts = {kind: 0 for kind in EXPECTED_ALIAS_TARGETS}
        for name, target, negate in self.aliases:
            kind, index = self._target(name, target, EXPECTED_ALIAS_TARGETS)
            counts[kind] += 1
            self.alias_targets.append((kind, index, negate))
        if counts != EXPECTED_ALIAS_TARGETS:
            raise DataError(f"aliases: targets by kind {counts}, the model has "
                            f"{EXPECTED_ALIAS_TARGETS}")
        negated = sum(1 for _, _, negate in self.aliases if negate)
        if negated != EXPECTED_NEGATED_ALIASES:
            raise DataError(f"aliases: {negated} negated, the model has {EXPECTED_NEGATED_ALIASES}")
        self.int_alias_targets = []
        for name, target, negate in self.int_aliases:
            if negate:
                raise DataError(f"integer alias '{name}' is negated")
            self.int_alias_targets.append(self._target(name, target, ("integer algebraic",))[1])

    def _target(self, name, target, kinds):
        if target not in self.where:
            raise DataError(f"alias '{name}': unknown target '{target}'")
        kind, index = self.where[target]
        if kind in ("alias", "integer alias"):
            raise DataError(f"alias '{name}': target '{target}' is itself an alias")
        if kind not in kinds:
            raise DataError(f"alias '{name}': target '{target}' is a {kind}")
        return kind, index

    def _read_enumerations(self, lines):
        self.enumerations = set()
        for number, line in lines:
            for name in line.split(", "):
                if self.where.get(name, ("", 0))[0] != "parameter":
                    raise DataError(f"line {number}: '{name}' is not a real parameter")
                self.enumerations.add(name)

    def _read_declarations(self, lines):
        self.declarations = {}
        for number, line in lines:
            fields = [f.strip() for f in line.split("|")]
            if len(fields) != 4:
                raise DataError(f"line {number}: expected name | comment | file | position")
            member, comment, file_name, where = fields
            if not any(declared_member(n) == member for n in self.where):
                raise DataError(f"line {number}: no variable is declared as '{member}'")
            self.declarations[member] = (comment, file_name, position(where, f"line {number}"))

    def info(self, name):
        """(comment, file, (line, column, line, column)) of an entry."""
        return self.declarations.get(declared_member(name), ("", "", (0, 0, 0, 0)))

    def _assign_ids(self):
        """Identities count from FIRST_ID through the categories in their fixed order."""
        order = [self.states, self.derivatives, self.algebraics, self.parameters,
                 [a[0] for a in self.aliases], self.int_algebraics, self.int_parameters,
                 [a[0] for a in self.int_aliases], self.bool_parameters,
                 self.string_parameters]
        self.ids = {}
        next_id = FIRST_ID
        for names in order:
            for name in names:
                self.ids[name] = next_id
                next_id += 1
        self.first_function_id = next_id

    def _read_functions(self, lines):
        self.functions = []
        for number, line in lines:
            fields = [f.strip() for f in line.strip("|").split("|")]
            if len(fields) != 5:
                raise DataError(f"line {number}: expected five columns of a function")
            index, ident = int(fields[0]), int(fields[1])
            if index != len(self.functions):
                raise DataError(f"line {number}: function {index}, expected {len(self.functions)}")
            if ident != self.first_function_id + index:
                raise DataError(f"line {number}: function id {ident}, expected "
                                f"{self.first_function_id + index}")
            name, file_name = fields[2].strip("`"), fields[3].strip('"')
            self.functions.append((ident, name, file_name, position(fields[4], f"line {number}")))
        check_count("functions", self.functions)

    def _read_equation_blocks(self, lines):
        settings = key_values([entry for entry in lines if not entry[1].startswith("|")])
        try:
            count = int(settings["count"])
            array_call = int(settings["array call"])
            linear_index, linear_name = settings["linear system"].split(" ")
            linear_index = int(linear_index)
        except (KeyError, ValueError) as error:
            raise DataError(f"[equation blocks]: count, array call or linear system: {error}")
        assignments = {}
        for number, line in lines:
            if not line.startswith("|"):
                continue
            fields = [f.strip() for f in line.strip("|").split("|")]
            for index, variable in zip(fields[0::2], fields[1::2]):
                if not index:
                    continue
                variable = variable.replace(" (a state derivative)", "")
                kind = self.where.get(variable, ("", 0))[0]
                if kind not in ("algebraic", "derivative"):
                    raise DataError(f"line {number}: block {index} assigns '{variable}', "
                                    f"which is not an algebraic or a derivative")
                if int(index) in assignments:
                    raise DataError(f"line {number}: block {index} listed twice")
                assignments[int(index)] = variable
        special = {array_call, linear_index}
        if len(special) != 2 or special & set(assignments) or \
                not all(0 <= i < count for i in set(assignments) | special):
            raise DataError("[equation blocks]: block indices overlap or lie outside the count")
        self.blocks = []
        first_id = self.first_function_id + len(self.functions)
        for index in range(count):
            if index == array_call:
                block = (f"SES_ARRAY_CALL_ASSIGN {index}", None)
            elif index == linear_index:
                block = (linear_name, None)
            elif index in assignments:
                block = (f"SES_SIMPLE_ASSIGN {index}", assignments[index])
            else:
                block = (f"SES_ALGORITHM {index}", None)
            self.blocks.append((first_id + index,) + block)
        self.profile_blocks = [linear_index]

    def _read_start_values(self, lines):
        self.start = {}
        for number, line in lines:
            name, sep, value = line.partition(" = ")
            if not sep:
                raise DataError(f"line {number}: expected 'name = value'")
            for element, text in expand(name, value, number):
                kind = self.where.get(element, ("", 0))[0]
                if kind in ("", "alias", "integer alias", "derivative"):
                    raise DataError(f"line {number}: '{element}' takes no start value")
                check_value_type(kind, text, f"line {number}")
                if element in self.start:
                    raise DataError(f"line {number}: '{element}' has two start values")
                self.start[element] = text


def expand(name, value, number):
    """The (element name, value text) pairs of a scalar, vector or matrix start value."""
    if not value.startswith("{"):
        return [(name, value)]
    if value.startswith("{{"):
        rows = re.findall(r"\{([^{}]*)\}", value[1:-1])
        return [(f"{name}[{i},{j}]", v.strip()) for i, row in enumerate(rows, 1)
                for j, v in enumerate(row.split(","), 1)]
    if not value.endswith("}"):
        raise DataError(f"line {number}: malformed vector '{value}'")
    return [(f"{name}[{i}]", v.strip()) for i, v in enumerate(value[1:-1].split(","), 1)]


def check_value_type(kind, text, where):
    if kind == "string parameter":
        ok = len(text) >= 2 and text[0] == text[-1] == '"' and '"' not in text[1:-1]
    elif kind == "boolean parameter":
        ok = text in ("true", "false")
    elif kind.startswith("integer"):
        ok = re.fullmatch(r"-?\d+", text) is not None
    else:
        ok = re.fullmatch(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", text) is not None
    if not ok:
        raise DataError(f"{where}: '{text}' is not a value of a {kind}")


# ---- Writing ----

GENERATED_NOTE = "Generated by gen_swaybody_tables.py from swaybody_variables.txt; do not edit."


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def xml_text(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def var_info(model, name):
    comment, file_name, (l1, c1, l2, c2) = model.info(name)
    return (f"{{{model.ids[name]}, {c_string(name)}, {c_string(comment)}, "
            f"{{{c_string(file_name)}, {l1}, {c1}, {l2}, {c2}, 0}}}}")


def name_tables(model):
    """(C name, count constant, entries) of the 15 name tables; empty entries mean the dummy."""
    return [
        ("state_names", "NX", model.states),
        ("derivative_names", "NX", model.derivatives),
        ("algvars_names", "NY", model.algebraics),
        ("param_names", "NP", model.parameters),
        ("alias_names", "NA", [a[0] for a in model.aliases]),
        ("int_alg_names", "NYINT", model.int_algebraics),
        ("int_param_names", "NPINT", model.int_parameters),
        ("int_alias_names", "NAINT", [a[0] for a in model.int_aliases]),
        ("bool_alg_names", None, []),
        ("bool_param_names", "NPBOOL", model.bool_parameters),
        ("bool_alias_names", None, []),
        ("string_alg_names", None, []),
        ("string_param_names", "NPSTR", model.string_parameters),
        ("string_alias_names", None, []),
        ("jacobian_names", None, []),
    ]


def counts(model):
    return [
        ("NX", len(model.states), "states"),
        ("NY", len(model.algebraics), "real algebraic variables"),
        ("NP", len(model.parameters), "real parameters"),
        ("NA", len(model.aliases), "real aliases"),
        ("NYINT", len(model.int_algebraics), "integer algebraic variables"),
        ("NPINT", len(model.int_parameters), "integer parameters"),
        ("NAINT", len(model.int_aliases), "integer aliases"),
        ("NPBOOL", len(model.bool_parameters), "Boolean parameters"),
        ("NPSTR", len(model.string_parameters), "string parameters"),
        ("NFUNC", len(model.functions), "compiled functions"),
        ("NEQ", len(model.blocks), "equation blocks"),
        ("NPROF", len(model.profile_blocks), "profile blocks"),
        ("NFIXED", NFIXED_EXPR, "start flags"),
        ("NATTR", NATTR_EXPR, "type codes"),
    ]


NFIXED_EXPR = "NX + NX + NY + NYINT + NP + NPINT + NPBOOL"
NATTR_EXPR = "NX + NY + NYINT + NP + NPINT + NPBOOL + NPSTR"


def emit_header(model):
    out = [
        "// Swaybody's tables: counts, identity, name tables, compiled functions, equation blocks,",
        "// start flags, type codes and alias targets.",
        f"// {GENERATED_NOTE}",
        "#ifndef SWAYBODY_TABLES_H",
        "#define SWAYBODY_TABLES_H",
        "",
        '#include "simulation_runtime.h"',
        "",
        "namespace swaybody {",
        "",
    ]
    for constant, value, meaning in counts(model):
        out.append(f"constexpr int {constant} = {value};  // {meaning}")
    out += [
        "",
        "extern const char* const model_name;",
        "extern const char* const model_fileprefix;",
        "extern const char* const model_dir;",
        "extern const char* const model_guid;",
        "",
    ]
    for table, size, _ in name_tables(model):
        out.append(f"extern const ksv_varInfo {table}[{size or 1}];")
    out += [
        "extern const ksv_functionInfo function_names[NFUNC];",
        "extern const ksv_equationInfo equation_info[NEQ];",
        "extern const int ksv_equationInfo_reverse_prof_index[NPROF];",
        "// Flags and codes in the order the record expects; the record holds them as char*.",
        "extern char init_fixed[NFIXED];",
        "extern char var_attr[NATTR];",
        "",
        "// What a real alias equals: an element of the states, the algebraics or the parameters.",
        "enum class AliasTargetKind { state, algebraic, parameter };",
        "struct RealAliasTarget {",
        "  AliasTargetKind kind;",
        "  int index;",
        "  int negate;",
        "};",
        "extern const RealAliasTarget realAliasTargets[NA];",
        "// The integer algebraic variable each integer alias equals.",
        "extern const int intAliasTargets[NAINT];",
        "",
        "}  // namespace swaybody",
        "",
        "#endif",
    ]
    return "\n".join(out) + "\n"


def emit_cpp(model):
    out = [
        "// Swaybody's tables: names, comments and source positions of every variable, the",
        "// compiled functions, the equation blocks, start flags, type codes and alias targets.",
        f"// {GENERATED_NOTE}",
        '#include "Swaybody_tables.h"',
        "",
        "namespace swaybody {",
        "",
        "namespace {",
        "// The entry of a category without variables.",
        'constexpr ksv_varInfo kDummyVar = {-1, "", "", {"", -1, -1, -1, -1, 1}};',
        "}  // namespace",
        "",
    ]
    for key in ("name", "fileprefix", "dir", "guid"):
        c_name = "model_" + key
        out.append(f"const char* const {c_name} = {c_string(model.model[key])};")
    out.append("")
    for table, size, names in name_tables(model):
        if not names:
            out.append(f"const ksv_varInfo {table}[1] = {{kDummyVar}};")
            continue
        out.append(f"const ksv_varInfo {table}[{size}] = {{")
        out += [f"    {var_info(model, name)}," for name in names]
        out.append("};")
    out.append("")
    out.append("const ksv_functionInfo function_names[NFUNC] = {")
    for ident, name, file_name, (l1, c1, l2, c2) in model.functions:
        out.append(f"    {{{ident}, {c_string(name)}, {{{c_string(file_name)}, {l1}, {c1}, {l2}, "
                   f"{c2}, 0}}}},")
    out.append("};")
    out.append("")
    table_of = {"algebraic": "algvars_names", "derivative": "derivative_names"}
    for index, (_, _, variable) in enumerate(model.blocks):
        if variable is not None:
            kind, at = model.where[variable]
            out.append(f"const ksv_varInfo* equationInfo_cref{index}[1] = "
                       f"{{&{table_of[kind]}[{at}]}};")
    out.append("")
    out.append("const ksv_equationInfo equation_info[NEQ] = {")
    for index, (ident, name, variable) in enumerate(model.blocks):
        refs = f"1, equationInfo_cref{index}" if variable is not None else "0, nullptr"
        out.append(f"    {{{ident}, {c_string(name)}, {refs}}},")
    out.append("};")
    out.append("const int ksv_equationInfo_reverse_prof_index[NPROF] = {"
               + ", ".join(str(i) for i in model.profile_blocks) + "};")
    out.append("")
    out += emit_flags(model)
    out.append("")
    out.append("const RealAliasTarget realAliasTargets[NA] = {")
    for kind, index, negate in model.alias_targets:
        out.append(f"    {{AliasTargetKind::{kind}, {index}, {int(negate)}}},")
    out.append("};")
    out.append("const int intAliasTargets[NAINT] = {"
               + ", ".join(str(i) for i in model.int_alias_targets) + "};")
    out.append("")
    out.append("}  // namespace swaybody")
    return "\n".join(out) + "\n"


def emit_flags(model):
    """init_fixed and var_attr, one line per category."""
    def row(values, label):
        lines = [", ".join(str(v) for v in values[i:i + FLAGS_PER_LINE]) + ","
                 for i in range(0, len(values), FLAGS_PER_LINE)]
        return "\n".join([f"    // {label}"] + [f"    {line}" for line in lines])

    real_codes = [INTEGER_CODE if p in model.enumerations else REAL_CODE for p in model.parameters]
    fixed = [
        ([1] * len(model.states), "states"),
        ([1] * len(model.derivatives), "state derivatives"),
        ([0] * len(model.algebraics), "real algebraics"),
        ([0] * len(model.int_algebraics), "integer algebraics"),
        ([1] * len(model.parameters), "real parameters"),
        ([1] * len(model.int_parameters), "integer parameters"),
        ([1] * len(model.bool_parameters), "Boolean parameters"),
    ]
    attrs = [
        ([REAL_CODE] * len(model.states), "states"),
        ([REAL_CODE] * len(model.algebraics), "real algebraics"),
        ([INTEGER_CODE] * len(model.int_algebraics), "integer algebraics"),
        (real_codes, "real parameters (enumerations as Integer)"),
        ([INTEGER_CODE] * len(model.int_parameters), "integer parameters"),
        ([BOOLEAN_CODE] * len(model.bool_parameters), "Boolean parameters"),
        ([STRING_CODE] * len(model.string_parameters), "string parameters"),
    ]
    out = ["char init_fixed[NFIXED] = {"]
    out += [row(values, label) for values, label in fixed]
    out.append("};")
    out.append("char var_attr[NATTR] = {")
    out += [row(values, label) for values, label in attrs]
    out.append("};")
    return out


def emit_init_xml(model):
    exp = model.experiment
    out = [
        '<?xml version = "1.0" encoding="UTF-8"?>',
        f"<!-- Start values and experiment settings of {model.model['name']}. {GENERATED_NOTE} -->",
        "<fmiModelDescription",
        '  fmiVersion="1.0"',
        f'  modelName="{xml_text(model.model["name"])}"',
        f'  modelIdentifier="{xml_text(model.model["fileprefix"])}"',
        f'  guid="{model.model["guid"]}"',
        '  description=""',
        '  generationTool="Kestrivaloon"',
        f'  numberOfContinuousStates="{len(model.states)}"',
        '  numberOfEventIndicators="0"',
        f'  numberOfRealAlgebraicVariables="{len(model.algebraics)}"',
        f'  numberOfRealParameters="{len(model.parameters)}"',
        f'  numberOfIntegerParameters="{len(model.int_parameters)}"',
        f'  numberOfIntegerAlgebraicVariables="{len(model.int_algebraics)}"',
        f'  numberOfBooleanParameters="{len(model.bool_parameters)}"',
        '  numberOfBooleanAlgebraicVariables="0"',
        f'  numberOfStringParameters="{len(model.string_parameters)}"',
        '  numberOfStringAlgebraicVariables="0">',
        "  <DefaultExperiment "
        + " ".join(f'{key}="{xml_text(exp.get(key, ""))}"'
                   for key in ("startTime", "stopTime", "stepSize", "tolerance"))
        + "\n    "
        + " ".join(f'{key}="{xml_text(exp.get(key, ""))}"'
                   for key in ("solver", "outputFormat", "variableFilter"))
        + "/>",
        "  <ModelVariables>",
    ]
    kinds = [
        (model.states, "rSta", "Real", "continuous", True),
        (model.derivatives, "rDer", "Real", "continuous", True),
        (model.algebraics, "rAlg", "Real", "continuous", False),
        (model.parameters, "rPar", "Real", "parameter", True),
        (model.int_algebraics, "iAlg", "Integer", "discrete", False),
        (model.int_parameters, "iPar", "Integer", "parameter", True),
        (model.bool_parameters, "bPar", "Boolean", "parameter", True),
        (model.string_parameters, "sPar", "String", "parameter", None),
    ]
    for names, class_type, value_type, variability, fixed in kinds:
        for index, name in enumerate(names):
            start = model.start.get(name, default_start(value_type))
            if value_type == "String":
                start = start[1:-1]
            fixed_attr = "" if fixed is None else f' fixed="{"true" if fixed else "false"}"'
            out += scalar_variable(model, name, index, class_type, variability, "noAlias", None,
                                   f'<{value_type} start="{xml_text(start)}"{fixed_attr}/>')
    for aliases, class_type, value_type in (
            (model.aliases, "rAli", "Real"), (model.int_aliases, "iAli", "Integer")):
        for index, (name, target, negate) in enumerate(aliases):
            kind = model.where[target][0]
            variability = ("parameter" if kind.endswith("parameter") else
                           "discrete" if value_type == "Integer" else "continuous")
            out += scalar_variable(model, name, index, class_type, variability,
                                   "negatedAlias" if negate else "alias", target,
                                   f"<{value_type}/>")
    out += ["  </ModelVariables>", "</fmiModelDescription>"]
    return "\n".join(out) + "\n"


def default_start(value_type):
    return {"Real": "0.0", "Integer": "0", "Boolean": "false", "String": '""'}[value_type]


def scalar_variable(model, name, index, class_type, variability, alias, target, value):
    comment = model.info(name)[0]
    alias_variable = f' aliasVariable="{xml_text(target)}"' if target else ""
    return [
        f'  <ScalarVariable name="{xml_text(name)}" valueReference="{model.ids[name]}" '
        f'description="{xml_text(comment)}"',
        f'    variability="{variability}" causality="internal" alias="{alias}"{alias_variable} '
        f'classIndex="{index}" classType="{class_type}">',
        f"    {value}",
        "  </ScalarVariable>",
    ]


def generate(text):
    """The generated files by name, from the data file's text; raises DataError."""
    model = Model(text)
    return {
        "Swaybody_tables.h": emit_header(model),
        "Swaybody_tables.cpp": emit_cpp(model),
        "Swaybody_init.xml": emit_init_xml(model),
    }


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=DATA_FILE, help="the data file")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--out-dir", default=HERE, help="where to write the generated files")
    mode.add_argument("--check", action="store_true",
                      help="compare with the files next to the generator instead of writing")
    args = parser.parse_args(argv)
    with open(args.data, encoding="utf-8") as f:
        text = f.read()
    try:
        files = generate(text)
    except DataError as error:
        print(f"{args.data}: {error}", file=sys.stderr)
        return 1
    status = 0
    for name, content in files.items():
        path = os.path.join(HERE if args.check else args.out_dir, name)
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != content:
                print(f"{path} differs from what {os.path.basename(args.data)} generates; "
                      f"run {os.path.basename(__file__)}", file=sys.stderr)
                status = 1
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
