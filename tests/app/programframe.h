// The core's frame fixture (fake connection windows, logons recorded, message boxes
// answered) with every part of the program registered as the program registers it, so
// that the frame reads the real window records of every folder.
#pragma once

#include "core/framefixture.h"

#include "app/program.h"

class ProgramFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        // First, so that the fixture's logon recorder replaces the program's dialog.
        RegisterProgramParts();
        FrameTest::SetUp();
    }
};
