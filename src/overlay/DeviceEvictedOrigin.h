#pragma once

#include <QString>

namespace scryline {

// When a refusal of the account was found, which decides what the account cards
// can promise about the screenshot.
enum class DeviceEvictedOrigin {
    // Before anything was captured.
    beforeCapture,
    // The analysis service refused a request that carried the screen.
    afterUpload,
};

// The device card's closing sentence for this origin.
QString reassurance(DeviceEvictedOrigin origin);

} // namespace scryline
