#pragma once

#include <QString>
#include <QStringList>

namespace perechen {

// Where the program finds its support files and its title-block store. Run
// from the build tree or a portable copy, both stand beside the program. Run
// from an installed tree (<prefix>/bin beside <prefix>/share/perechen/), the
// tree is read-only: the support files come from <prefix>/lib/perechen/ and
// the store is the user's own, made from the installed empty one.
struct ProgramLayout {
    bool installed = false;
    QString programFolder; // the originals of the support files
    QString storePath;     // the DATABASE.mdb the program reads and writes
    QString storeTemplate; // installed only: the empty store the user's is made from
};

// Decided by what lies around the program's folder, never by whether it can
// be written: a DATABASE.mdb beside the program means the portable layout,
// whoever runs it.
ProgramLayout FindProgramLayout(const QString &executableFolder);

// The user's data folder of this program: $XDG_DATA_HOME/perechen when that
// is an absolute path, else ~/.local/share/perechen.
QString UserDataFolder();

// Makes the user's store from the template when the layout is the installed
// one and the store does not exist yet. Another process making it at the same
// moment is no failure; a store already there is never replaced. An empty
// text on success, else why not.
QString EnsureUserStore(const ProgramLayout &layout);

// The store a run reads when none is named: the layout's, made from the
// template first when needed. A store that cannot be made does not stop the
// run, which goes on without title-block data; why is added to `warnings`.
QString DefaultStore(const ProgramLayout &layout, QStringList *warnings);

} // namespace perechen
