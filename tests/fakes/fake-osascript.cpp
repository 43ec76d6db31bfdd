// Stand-in for /usr/bin/osascript: logs its arguments to SKELBRUNE_FAKE_OSASCRIPT_LOG and answers as the
// rules in the scenario file SKELBRUNE_FAKE_OSASCRIPT say (see FakeScriptedProgram.h).

#include "FakeScriptedProgram.h"

int main(int argc, char** argv)
{
    return FakeScriptedProgram::answer("SKELBRUNE_FAKE_OSASCRIPT", "SKELBRUNE_FAKE_OSASCRIPT_LOG", argc, argv);
}
