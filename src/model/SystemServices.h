#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <stdexcept>

namespace scryline {

// A system facility refused an operation of one of the services below. what() is a
// description for the user (a pane may show it as a caption); it is never logged.
// Failure log lines carry typeName() instead.
class SystemServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char *typeName() const noexcept = 0;
};

// Registering or unregistering the login launch failed.
class LaunchAtLoginError final : public SystemServiceError {
public:
    using SystemServiceError::SystemServiceError;
    const char *typeName() const noexcept override { return "LaunchAtLoginError"; }
};

// A replacement instance of the application could not be started.
class RelaunchError final : public SystemServiceError {
public:
    using SystemServiceError::SystemServiceError;
    const char *typeName() const noexcept override { return "RelaunchError"; }
};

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

// Starting Scryline when the user logs in.
class LaunchAtLoginServing {
public:
    virtual ~LaunchAtLoginServing() = default;

    virtual bool isEnabled() const = 0;
    // Throws LaunchAtLoginError when the registration cannot be changed.
    virtual void setEnabled(bool enabled) = 0;
};

// Starting a fresh instance of the application while this one still runs.
class AppRelaunching {
public:
    virtual ~AppRelaunching() = default;

    // Returns once the new instance has started; this instance keeps running (the
    // caller quits it). Throws RelaunchError. Main thread only.
    virtual QCoro::Task<void> relaunch() = 0;
};

// Desktop notifications. Nothing here throws: a notification that cannot be shown
// is logged and dropped.
class NotificationServing {
public:
    virtual ~NotificationServing() = default;

    // True when notifications can be shown.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // "The analysis was copied to the clipboard."
    virtual QCoro::Task<void> notifyCopied() = 0;
    // The failure of a note save, with `message` as the body. Does nothing unless a
    // conformer shows it. (By value: the task outlives the caller's expression.)
    virtual QCoro::Task<void> notifyNotesFailure(QString message)
    {
        Q_UNUSED(message);
        co_return;
    }
};

} // namespace scryline
