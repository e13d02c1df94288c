// The result viewer's menu operations: open, save, the two result prints, the hard copy,
// the copy and the two conversions of the browser page.
#pragma once

class QPrinter;
class frmフォルダビュア;
class QString;
class ResultViewer;

// Asks for a file and shows it in the result viewer.
void openResultFile(frmフォルダビュア &w);
// Shows a text file in the result viewer, as the open command does after its dialog.
void openTextInViewer(frmフォルダビュア &w, const QString &path);
// Asks for a file name and saves the result viewer's text there.
void saveResultAs(frmフォルダビュア &w);
// Prints the result viewer's text after the print dialog and the confirmation.
void printResult(frmフォルダビュア &w);
// Prints the browser's page after the print dialog and the confirmation.
void printBrowserPage(frmフォルダビュア &w);
// Prints an image of the main window.
void printWindowImage(frmフォルダビュア &w);
// Copies the result viewer's selection, or its whole text, to the clipboard.
void copyResultText(frmフォルダビュア &w);
// Replaces the result viewer's text with the browser page's text, or with its markup.
void convertPageToText(frmフォルダビュア &w);
void convertPageSourceToText(frmフォルダビュア &w);

// Prints the viewer's selection, or its whole text when nothing is selected, on the printer.
// Returns false when the printer could not print.
bool printResultText(const ResultViewer &viewer, QPrinter *printer);
