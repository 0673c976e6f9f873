/* Plot API of the viewer link: Ptolemy plot texts, result files and tables on the data port,
 * drawing commands and colours on the drawing port. No Qt header is needed to use it. */
#ifndef PLOTAPI_H
#define PLOTAPI_H

class QColor;

/* Shows one variable of "<model>_res.plt" from the suite's working folder; with an empty model
 * name the model is the first line of that folder's "currentSimulation" file. Arguments 6 to
 * 12 are passed to the viewer unchanged. Always true. */
bool plt(const char* variable, const char* model, const char* title, const char* xLabel,
         const char* yLabel, bool flag4, bool flag5, bool flag6, bool flag7, const char* text8,
         bool flag9, const char* text10);

/* Caller-owned colour of a name (any case; black for an unknown or missing name). */
QColor* stringToColor(const char* name);
/* Caller-owned colour from components brought into 0..255, or from the name when all three
 * components are -1. */
QColor* getColor(const char* name, int red, int green, int blue);

extern "C" {

/* Sends a rows x columns table (row-major) as a plot; false when no viewer was reached. */
bool pltTable(const double* table, unsigned rows, unsigned columns);
/* Sends a Ptolemy plot text as a plot; the header fields come from the arguments. */
void emulateStreamData(const char* text, const char* title, const char* xLabel, const char* yLabel,
                       const char* text8, int flag4, int flag5, int flag6, int flag7, int flag9,
                       const char* text10);
/* Sends a Ptolemy plot text as a short plot with only a title. */
void emulateStreamData2(const char* title, const char* text);
/* Writes the data set names of a result file, separated by blanks and NUL-terminated, into
 * list, which holds getVariableListSize(fileName) bytes. False when the file is not found. */
bool getVariableList(const char* fileName, char* list);
/* Bytes getVariableList writes, NUL included; 0 when the file is not found. */
int getVariableListSize(const char* fileName);

/* Drawing commands; each returns true, also when no viewer could be reached. */
bool hold(int value);
bool line(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2);
bool rect(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2);
bool ellipse(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
             int blue1, const char* name2, int red2, int green2, int blue2);

} /* extern "C" */

#endif
