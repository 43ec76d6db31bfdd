// Stand-in for /bin/ps: logs its arguments to SKELBRUNE_FAKE_PS_LOG and answers as the rules in the
// scenario file SKELBRUNE_FAKE_PS say (see FakeScriptedProgram.h).

#include "FakeScriptedProgram.h"

int main(int argc, char** argv)
{
    return FakeScriptedProgram::answer("SKELBRUNE_FAKE_PS", "SKELBRUNE_FAKE_PS_LOG", argc, argv);
}
