#ifndef VEKPAGE_APP_SETTINGS_H_
#define VEKPAGE_APP_SETTINGS_H_

// What the window keeps from one start to the next: the destination
// confirmed in Setup (queue or PDF file, and its paper) and the choices of
// the Listing tab. The layout and the open dialog's file type are not kept:
// every start begins with "2" and "My Delphi".

#include <QString>
#include <optional>

#include "app/dialogs.h"

namespace vekpage {

// $XDG_CONFIG_HOME/vekpage/vekpage.conf, else ~/.config/vekpage/vekpage.conf.
QString SettingsFilePath();

// The setup stored in the INI file `path`; nullopt when it holds no
// destination (no file, an empty one, or one that cannot be read). A value
// that is missing or not understood takes its default (that of a
// default-made PrinterChoice, the paper of a PDF file DefaultPaper()).
// The orientation is not stored. Never raises.
std::optional<PrinterChoice> LoadSetup(const QString& path);

// Stores `choice` in `path` (INI), creating its folder, and leaves every
// other key of the file alone. Raises std::runtime_error("Cannot save the
// settings in PATH") when the file cannot be written.
void SaveSetup(const QString& path, const PrinterChoice& choice);

}  // namespace vekpage

#endif  // VEKPAGE_APP_SETTINGS_H_
