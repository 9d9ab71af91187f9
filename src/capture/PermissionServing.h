#pragma once

namespace scryline {

// The permission to read the screen's pixels.
class PermissionServing {
public:
    virtual ~PermissionServing() = default;

    // Whether the screen can be read now. Never prompts.
    virtual bool hasScreenRecording() const = 0;
    // Asks for access and returns whether it is granted. Activates nothing and opens
    // no settings: the caller decides that.
    virtual bool requestScreenRecording() = 0;
    // Shows the user where access is granted, when the desktop has such a place.
    virtual void openScreenRecordingSettings() = 0;
};

} // namespace scryline
