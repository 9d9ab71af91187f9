#pragma once

#include "model/LaunchAtLoginServing.h"

#include <QString>
#include <QStringList>

namespace scryline {

// Launch at login as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/com.vellmar.Scryline.desktop, starting this binary
// with loginLaunchArgument so that the new process knows the session started it.
//
// Enabled means the entry exists and is not Hidden=true (the desktop's own way of
// switching an entry off). The configuration home is read on every call.
class XdgAutostart final : public LaunchAtLoginServing {
public:
    static constexpr char loginLaunchArgument[] = "--login-launch";
    static constexpr char entryFileName[] = "com.vellmar.Scryline.desktop";

    // `executable` is the program the entry starts; empty means this process's own
    // binary.
    explicit XdgAutostart(QString executable = {});

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    // Where the entry lives under the current environment.
    static QString entryPath();
    // The entry's text for `executable`.
    static QByteArray entryContents(const QString &executable);
    // `arguments` as the value of an Exec key: each argument quoted where the
    // Desktop Entry rules require it, then escaped as a string value.
    static QString execValue(const QStringList &arguments);

private:
    // Disabled: the entry exists but does not start Scryline (Hidden=true, unreadable).
    enum class Status { NotRegistered, Enabled, Disabled };
    Status status() const;

    QString m_executable;
};

} // namespace scryline
