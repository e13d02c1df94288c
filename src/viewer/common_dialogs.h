// Module Mdlコモンダイアログ設定: the three preparations of the main window's common dialog
// cdlダイアログ. They set its properties and show nothing; the dialog is shown through the platform.
#pragma once

#include "platform/platform.h"

#include <QString>

class frmフォルダビュア;

// The filter of the open and save dialogs.
extern const QString resultFileFilter;

// Print dialog flags 1048588: no selection choice, no page range, no print-to-file box.
constexpr int resultPrintFlags = PrintFlags::HidePrintToFile | PrintFlags::NoPageNums | PrintFlags::NoSelection;
static_assert(resultPrintFlags == 1048588);
// Open dialog flags 4100: the file must exist, no read-only box.
constexpr int resultOpenFlags = OpenFlags::FileMustExist | OpenFlags::HideReadOnly;
static_assert(resultOpenFlags == 4100);
// Save dialog flags 2: ask before overwriting.
constexpr int resultSaveFlags = OpenFlags::OverwritePrompt;

// What the dialog reports when the user cancelled it.
constexpr int cancelErrorNumber = 32755;

namespace Mdlコモンダイアログ設定 {
void 印刷ダイアログ設定(frmフォルダビュア &w);
void 開くダイアログ設定(frmフォルダビュア &w);
void 保存ダイアログ設定(frmフォルダビュア &w);
} // namespace Mdlコモンダイアログ設定
