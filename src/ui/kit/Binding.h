#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace scryline {

// A two-way binding to a value its caller owns: how to read it, how to write it,
// and, optionally, the signal that says it changed elsewhere so that the view
// redraws (at once: a view animates only what it writes itself).
template <typename T>
class Binding {
public:
    using Subscriber = std::function<QMetaObject::Connection(QObject *context, std::function<void()> slot)>;

    Binding() = default;
    Binding(std::function<T()> get, std::function<void(const T &)> set, Subscriber subscribe = {})
        : m_get(std::move(get)), m_set(std::move(set)), m_subscribe(std::move(subscribe))
    {
    }

    // The same binding, told of changes by `signal` of `object` (a model's NOTIFY).
    template <typename Object, typename Signal>
    Binding notifiedBy(Object *object, Signal signal) const
    {
        Binding copy = *this;
        copy.m_subscribe = [object, signal](QObject *context, std::function<void()> slot) {
            return QObject::connect(object, signal, context, std::move(slot));
        };
        return copy;
    }

    T get() const { return m_get ? m_get() : T{}; }
    void set(const T &value) const
    {
        if (m_set)
            m_set(value);
    }
    QMetaObject::Connection subscribe(QObject *context, std::function<void()> slot) const
    {
        return m_subscribe ? m_subscribe(context, std::move(slot)) : QMetaObject::Connection();
    }

private:
    std::function<T()> m_get;
    std::function<void(const T &)> m_set;
    Subscriber m_subscribe;
};

// Says that a KitState changed.
class KitStateSignal : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// A value held for views that have no model behind them (the gallery, tests): it
// hands out bindings, counts the writes made through them, and signals changes.
template <typename T>
class KitState {
public:
    explicit KitState(T initial = T{}) : m_storage(std::make_shared<Storage>(std::move(initial))) {}

    const T &value() const { return m_storage->value; }
    // A change made by the owner (not through a binding).
    void set(const T &value)
    {
        m_storage->value = value;
        emit m_storage->signal.changed();
    }
    int bindingWrites() const { return m_storage->writes; }
    KitStateSignal *signal() const { return &m_storage->signal; }

    Binding<T> binding() const
    {
        std::shared_ptr<Storage> storage = m_storage;
        return Binding<T>(
            [storage] { return storage->value; },
            [storage](const T &value) {
                ++storage->writes;
                storage->value = value;
                emit storage->signal.changed();
            },
            [storage](QObject *context, std::function<void()> slot) {
                return QObject::connect(&storage->signal, &KitStateSignal::changed, context, std::move(slot));
            });
    }

private:
    struct Storage {
        explicit Storage(T initial) : value(std::move(initial)) {}
        T value;
        int writes = 0;
        KitStateSignal signal;
    };
    std::shared_ptr<Storage> m_storage;
};

} // namespace scryline
