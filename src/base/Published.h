#pragma once

#include <utility>

namespace scryline {

// Stores `value` in a published field only when it differs from what is there, and
// says whether it did, so the owner emits its change signal once per real change:
//
//     if (assignIfChanged(m_state, std::move(state)))
//         emit stateChanged();
template <typename Field, typename Value>
bool assignIfChanged(Field &field, Value &&value)
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    return true;
}

} // namespace scryline
