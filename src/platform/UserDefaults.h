#pragma once

#include "model/DefaultsStoring.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace scryline {

// A per-user key-value domain kept in an INI-shaped file under $XDG_CONFIG_HOME:
// the application's own domain, or a named suite in a file of its own. Byte values
// are data; every other value is kept as text. Cheap to copy; every operation
// goes through a QSettings of its own, so copies may be used from any thread.
class UserDefaults final : public DefaultsStoring {
public:
    // The application's domain: $XDG_CONFIG_HOME/com.vellmar.Scryline.conf.
    static UserDefaults standard();
    // A named suite: $XDG_CONFIG_HOME/<name>.conf. The name may hold only ASCII
    // letters, digits, ".", "_" and "-", and must not start with "."; any other
    // name throws std::invalid_argument.
    static UserDefaults suite(const QString &name);

    // A domain kept in the given file.
    explicit UserDefaults(QString filePath);

    QString filePath() const { return m_filePath; }

    // The bytes stored under `key`; absent when the key is missing or holds a value
    // of another type.
    std::optional<QByteArray> data(const QString &key) const override;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // Each write returns whether it reached the file.
    bool setData(const QString &key, const QByteArray &bytes) override { return setValue(key, QVariant(bytes)); }
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key) override;

private:
    QString m_filePath;
};

} // namespace scryline
