#pragma once

#include "capture/PermissionServing.h"

namespace scryline::test {

// Screen access granted or not, as the test says.
class FakeScreenPermission final : public PermissionServing {
public:
    bool granted = true;

    bool hasScreenRecording() const override { return granted; }
    bool requestScreenRecording() override { return granted; }
    void openScreenRecordingSettings() override {}
};

} // namespace scryline::test
