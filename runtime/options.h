/* Command-line flag lookup shared by the runtime: a flag is "-" followed by its name, and its
 * value is the argument that follows it. */
#ifndef OPTIONS_H
#define OPTIONS_H

#include <optional>
#include <string>

/* 1 when some argument (the program name included) equals "-" + name, else 0. */
int flagSet(const char* name, int argc, char** argv);

/* The argument after the first "-" + name that is not the last argument; nothing when there is
 * no such argument (a flag given last has no value). */
std::optional<std::string> getFlagValue(const char* name, int argc, char** argv);

/* For options written "-name=value" in one argument: the text after the first "=" of the first
 * argument whose text before that "=" is "-" + name; nothing when there is none. */
std::optional<std::string> getOption(const char* name, int argc, char** argv);

#endif
