#pragma once

#include <QString>

namespace perechen {

// The folder that plays the Windows folder (docs/glossary.md): $PERECHEN_WINDOWS_DIR when set and
// not blank, otherwise a per-user folder (~/.local/share/perechen/windows).
// Cut at a NUL and trimmed of blanks like the system's answer.
QString WindowsFolder();

// The folder that plays System32 below a Windows folder.
QString SystemFolder(const QString &windowsFolder);

// True when an ordinary file (not a folder) exists at path.
bool FileExists(const QString &path);

// Copies source to target, creating the target's folder. A file already at
// target is replaced. False when anything fails.
bool CopyFile(const QString &source, const QString &target);

// The text after the last folder separator of path, empty when there is none.
// Designs come with Linux paths here, so '/' counts as well as '\'.
QString FileNameOfPath(const QString &path);

} // namespace perechen
