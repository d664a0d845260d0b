#pragma once

#include "design/design.h"
#include "design/followeddesign.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace perechen::host {

// The editor's state that conversations act on: one open design, the
// selected item and the busy switch. Answers request frames with reply
// frames (see protocol.h); sch-host feeds it from its socket, the connector
// in-process mode calls it directly.
class HostService {
public:
    HostService() = default;
    // A design read by other means; its files are not followed.
    explicit HostService(std::unique_ptr<design::Design> design);

    // Replaces the open design; refused when the current one has unsaved
    // changes and discard is false. The files read are followed: see follow().
    // `variant` names a KiCad design variant to serve (empty: the base design).
    bool open(const std::string &path, bool discard, std::string *message, const std::string &variant = {});
    // Fails, keeping the edits pending, when a file was deleted or renamed
    // since read, or when the editor changed what is edited here too.
    bool save(std::string *message);
    // Looks at the design's files again, as before every conversation: when
    // another program saved them and nothing is pending here, the design is
    // read again. True when it was.
    bool follow();
    // refDes in Windows-1251; empty selects nothing. An item that is not a
    // component symbol (a wire, a text) is selected with otherItem.
    void select(std::string refDes, bool otherItem = false);
    void setBusy(bool busy);

    const design::Design *design() const { return mDesign.get(); }
    // Why the last save failed while its edits are still pending; empty otherwise.
    const std::string &saveFailure() const { return mSaveFailure; }
    const std::string &selected() const { return mSelected; }
    bool busy() const { return mBusy; }
    bool quitRequested() const { return mQuit; }
    std::string statusText() const;

    std::string handle(std::string_view request);

    // Called after every change of design, selection or busy state.
    std::function<void()> onChange;

private:
    std::string control(bool ok, const std::string &message);
    std::string snapshot(const design::Design &design);
    // The design variant `name` of the open design: read from its files with
    // the edits pending here made on it in memory, never written. A status
    // when the project defines no such variant (32141) or it cannot be read.
    std::int32_t variantDesign(const std::string &name, std::unique_ptr<design::Design> &out) const;
    void changed();

    std::unique_ptr<design::FollowedDesign> mDesign;
    std::string mSaveFailure;
    std::string mDiskState; // what the last look at the files found, while it matters
    std::string mSelected;
    bool mOtherItem = false;
    bool mBusy = false;
    bool mQuit = false;
    std::size_t mSnapshotBytes = 0;
};

} // namespace perechen::host
