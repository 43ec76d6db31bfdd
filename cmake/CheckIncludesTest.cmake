# Runs the include check over a small tree of sources, one include each, with the build's own floor rules
# (RULES), and expects it to name exactly the files whose include breaks a rule, each with its rule.
cmake_minimum_required(VERSION 3.25)
include(${RULES})
string(ASCII 239 187 191 byte_order_mark)

# file | include line | the words of the rule it breaks, or "ok" | the directive as the compiler reads it,
# where that is not the line as written (lines joined, comments as one blank). A case holds no ";", which
# would split it.
set(cases
  "rail/Climbs.cpp|#include \"rail/../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/ClimbsAngled.cpp|#include <rail/../hub/HerdrConnection.h>|no \".\" or \"..\" segment"
  "rail/Relative.cpp|#include \"../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/Here.cpp|#  include \"./RailView.h\"|no \".\" or \"..\" segment"
  "rail/Rooted.cpp|#include \"/usr/include/stdio.h\"|no \".\" or \"..\" segment"
  "rail/Climbs.hh|#include \"rail/../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/Climbs.ipp|#include \"rail/../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/Climbs.tcc|#include \"rail/../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/ClimbsWithoutEnding|#include \"rail/../hub/HerdrConnection.h\"|no \".\" or \"..\" segment"
  "rail/Angled.cpp|#include <hub/HerdrClient.h>|included in quotes"
  "rail/AngledGenerated.cpp|#include <BuildConfig.h>|included in quotes"
  "rail/Macro.cpp|#include SOME_HEADER|not through a macro"
  "rail/Internal.cpp|#include \"hub/HerdrConnection.h\"|only its face"
  "rail/Runs.cpp|#include \"hub/HerdrClientRun.h\"|only its face"
  "rail/CallsAtOnce.cpp|#include \"bridges/CodexDailyAPIBlocking.h\"|only its face"
  "rail/SignIn.cpp|#include \"services/AuthCallbackServer.h\"|only its face"
  "rail/Launcher.cpp|#include \"platform/Spawn.h\"|SKELBRUNE_PLATFORM_FOR_VIEWS"
  "ui/Descriptor.cpp|#include \"platform/UniqueFd.h\"|SKELBRUNE_PLATFORM_FOR_VIEWS"
  "ui/KitProcess.cpp|#include <QProcess>|start no process"
  "settings/ViewProcess.h|#include <QtCore/qprocess.h>|start no process"
  "rail/Environment.cpp|#include <QProcessEnvironment>|start no process"
  "model/Environment.tcc|#include <QtCore/QProcessEnvironment>|start no process (views include this header)"
  "rail/OpensUrl.cpp|#include <QDesktopServices>|through platform/UrlOpener.h"
  "ui/KitOpensUrl.h|#include <QtGui/qdesktopservices.h>|through platform/UrlOpener.h"
  "hub/Saves.cpp|#include <QSaveFile>|through platform/AtomicFile.h"
  "pages/SavesToo.cpp|#include <QtCore/qsavefile.h>|through platform/AtomicFile.h"
  "rail/Module.cpp|#include <QtCore>|brings in all of QtCore"
  "ui/KitModule.h|#include <QtGui/QtGui>|brings in all of QtGui"
  "settings/Depends.cpp|#include <QtWidgets/QtWidgetsDepends>|brings in all of QtWidgets"
  "conversation/QuotedProcess.cpp|#include \"QProcess\"|start no process"
  "model/Launches.h|#include <QProcess>|start no process (views include this header)"
  "rail/Crossing.hpp|#include \"hub/HerdrConnection.h\"|only its face"
  "model/Record.inl|#include \"platform/Spawn.h\"|(views include this header)"
  "model/Record.hh|#include \"platform/Spawn.h\"|(views include this header)"
  "model/RecordWithoutEnding|#include \"platform/Spawn.h\"|(views include this header)"
  "ui/SeesEngine.cpp|#include \"hub/HerdrClient.h\"|the ui floor does not see hub/"
  "hub/SeesView.cpp|#include \"rail/RailView.h\"|the engine floor does not see rail/"
  "hub/SeesKit.cpp|#include \"ui/Theme.h\"|the engine floor does not see ui/"
  "platform/SeesModel.cpp|#include \"model/HerdrAgent.h\"|the platform floor does not see model/"
  "hub/HerdrClient.h|#include \"hub/HerdrConnection.h\"|only its face (SKELBRUNE_ENGINE_FACE in CMakeLists.txt) (views include this header)"
  "model/Record.h|#include \"platform/Spawn.h\"|(views include this header)"
  "platform/Clock.h|#include \"platform/UnixSocket.h\"|(views include this header)"
  "rail/Field.cpp|#include <QLineEdit>|brings one in"
  "pages/FieldInModule.cpp|#include <QtWidgets/QLineEdit>|brings one in"
  "cards/FieldFile.cpp|#include <qlineedit.h>|brings one in"
  "settings/FieldFileInModule.h|#include <QtWidgets/qlineedit.h>|brings one in"
  "conversation/FieldQuoted.cpp|#include \"QLineEdit\"|brings one in"
  "commands/Picker.cpp|#include <QComboBox>|brings one in"
  "codex_controls/PickerFile.cpp|#include <QtWidgets/qcombobox.h>|brings one in"
  "onboarding/FontPicker.cpp|#include <QFontComboBox>|brings one in"
  "terminal/FontPickerFile.cpp|#include <qfontcombobox.h>|brings one in"
  "rail/Dialog.cpp|#include <QInputDialog>|brings one in"
  "rail/Digraph.cpp|%:include <QLineEdit>|brings one in"
  "rail/CommentedDirective.cpp|#/* the field */include <QComboBox>|brings one in|# include <QComboBox>"
  "rail/Spliced.cpp|#inc\\\nlude <QLineEdit>|brings one in|#include <QLineEdit>"
  "rail/SplicedAfterBlanks.cpp|#include <QLine\\  \nEdit>|brings one in|#include <QLineEdit>"
  "rail/SplicedDigraph.cpp|%\\\n:include <QComboBox>|brings one in|%:include <QComboBox>"
  "rail/SplicedPath.cpp|#include \"rail/..\\\n/hub/HerdrClientRun.h\"|no \".\" or \"..\" segment|#include \"rail/../hub/HerdrClientRun.h\""
  "model/Spliced.h|#inc\\\nlude <QtWidgets/QLineEdit>|brings one in (views include this header)|#include <QtWidgets/QLineEdit>"
  "rail/CommentOverLines.cpp|/* a comment that\n   runs over lines */ #include <QLineEdit>|brings one in|#include <QLineEdit>"
  "rail/CommentInDirective.cpp|#include /* the\n   field */ <QLineEdit>|brings one in|#include <QLineEdit>"
  "rail/CommentMarksInStrings.cpp|#define OPENS \"/*\"\n#include <QLineEdit>\n#define CLOSES \"*/\"|brings one in|#include <QLineEdit>"
  "rail/CommentMarksInCharacters.cpp|#define OPENS '/*'\n#include <QLineEdit>\n#define CLOSES '*/'|brings one in|#include <QLineEdit>"
  "rail/CommentMarkInRawString.cpp|#define OPENS R\"x( )\" /* )x\"\n#include <QLineEdit>\n#define CLOSES \"*/\"|brings one in|#include <QLineEdit>"
  "rail/DigitSeparator.cpp|int n = 1'2 + '/*'\n#include <QLineEdit>\nint m = '*/'|brings one in|#include <QLineEdit>"
  "rail/HexDigitSeparator.cpp|int n = 0xA'B + '/*'\n#include <QLineEdit>\nint m = '*/'|brings one in|#include <QLineEdit>"
  "rail/NameEndingInR.cpp|auto s = FOUR\"(\"\n#include <QLineEdit>\nauto t = \")\"|brings one in|#include <QLineEdit>"
  "rail/NumberEndingInR.cpp|auto s = 1R\"(\"\n#include <QLineEdit>\nauto t = \")\"|brings one in|#include <QLineEdit>"
  "rail/AfterByteOrderMark.cpp|${byte_order_mark}#include <QLineEdit>|brings one in|#include <QLineEdit>"
  "pages/Imported.cpp|#import <QLineEdit>|after #include"
  "ui/KitField.h|#include <QLineEdit>|brings one in"
  "model/Field.h|#include <QComboBox>|brings one in (views include this header)"
  "rail/CommentedOut.cpp|/*\n#include <QLineEdit>\n*/|ok"
  "rail/SplicedLineComment.cpp|// no field here \\\n#include <QLineEdit>|ok"
  "rail/SplicedString.cpp|#define TEXT \"\\\n#include <QLineEdit>\"|ok"
  "rail/RawStringOverLines.cpp|#define TEXT R\"(\n#include <QLineEdit>\n)\"|ok"
  "rail/PrefixedRawStringOverLines.cpp|auto text = u8R\"(\n#include <QLineEdit>\n)\"|ok"
  "rail/WidePrefixedRawStringOverLines.cpp|auto text = LR\"x(\n#include <QLineEdit>\n)x\"|ok"
  "rail/PrefixedCharacter.cpp|#define SLASH u8'/' /* '\n#include <QLineEdit>\n*/|ok"
  "rail/DelimitedRawStringOverLines.cpp|#define TEXT R\"x()\"\n#include <QLineEdit>\n)x\"|ok"
  "ui/KitField.cpp|#include <QLineEdit>|ok"
  "ui/KitPicker.cpp|#include <QtWidgets/qcombobox.h>|ok"
  "app/Field.cpp|#include <QLineEdit>|ok"
  "rail/Face.cpp|#include \"hub/HerdrClient.h\"|ok"
  "rail/Own.cpp|#include \"RailView.h\"|ok"
  "rail/Allowed.cpp|#include \"platform/Clock.h\"|ok"
  "rail/Qt.cpp|#include <QWidget>|ok"
  "rail/Maths.cpp|#include <QtMath>|ok"
  "hub/Module.cpp|#include <QtCore>|ok"
  "hub/Internal.cpp|#include \"hub/HerdrConnection.h\"|ok"
  "hub/Launcher.cpp|#include \"platform/Spawn.h\"|ok"
  "hub/Process.cpp|#include <QProcess>|ok"
  "hub/Environment.cpp|#include <QProcessEnvironment>|ok"
  "hub/Climbs.ipp|#include \"hub/HerdrConnection.h\"|ok"
  "services/OpensUrl.cpp|#include <QDesktopServices>|ok"
  "platform/AtomicFile.cpp|#include <QSaveFile>|ok"
  "model/Record.cpp|#include \"platform/Spawn.h\"|ok"
  "app/Wiring.cpp|#include \"rail/RailView.h\"|ok"
  "main.cpp|#include \"hub/HerdrConnection.h\"|ok")

# The coroutine forms our GCC 12 build miscompiles, and the forms that replace them.
# file | code | the words of the rule it breaks, or "ok"
set(awaits
  "hub/AwaitInIf.cpp|if (!co_await task.sleep(period)) { return }|inside a condition (trap 2)"
  "hub/AwaitInWhile.cpp|while (co_await next(cancel)) { take() }|inside a condition (trap 2)"
  "hub/AwaitInRange.cpp|for (const auto& row : co_await rows(task)) { show(row) }|inside a condition (trap 2)"
  "hub/AwaitOnNextLine.cpp|if (ready &&\n    co_await task.sleep(period)) { return }|inside a condition (trap 2)"
  "hub/BracedEmpty.cpp|const auto chosen = co_await chooser->chooseFile({})|braced temporary, list or lambda"
  "hub/BracedList.cpp|co_await run(program, {QStringLiteral(\"a\"), QStringLiteral(\"b\")})|braced temporary, list or lambda"
  "hub/BracedAwaiter.cpp|ProcessResult result = co_await FinishedAwaiter{runner, {}}|braced temporary, list or lambda"
  "hub/Lambda.cpp|co_await QtConcurrent::run([path] { return read(path) })|braced temporary, list or lambda"
  "hub/BuiltObject.cpp|co_await ProcessRunner::run(\n    platform::ProcessRequest(program, arguments), task.token())|object built among the awaited call's arguments"
  "hub/Branch.cpp|const QString text = ready ? co_await fetch(task) : cached|branch of a conditional (trap 6)"
  "hub/BranchAfterBraces.cpp|const Reply reply = cached ? Reply{} : co_await fetch(task)|branch of a conditional (trap 6)"
  "hub/BranchSwapped.cpp|co_return cached ? *cached : co_await fetch(task)|branch of a conditional (trap 6)"
  "hub/NamedFirst.cpp|const bool goOn = co_await task.sleep(period)|ok"
  "hub/Literals.cpp|const auto page = co_await call(task, QStringLiteral(\"thread/list\"), params)|ok"
  "hub/AwaiterInPlace.cpp|const auto woke = co_await FdWait(fd, FdWait::Direction::Read, timeout, cancel)|ok"
  "hub/AwaitReturned.cpp|co_return co_await HerdrSocket::read(path, pane, cancel)|ok"
  "hub/Commented.cpp|// not if (co_await f()), nor ready ? co_await f() : g, nor co_await f({})|ok")

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})
foreach(floor ${SKELBRUNE_FLOORS})
  foreach(folder ${SKELBRUNE_FOLDERS_${floor}})
    file(MAKE_DIRECTORY ${tree}/src/${folder})
  endforeach()
endforeach()

function(check expect_pass)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DRULES=${RULES} -DSTAMP=${WORK}/stamp
    -P ${CHECK} RESULT_VARIABLE failed ERROR_VARIABLE output)
  # cmake indents and wraps the message: compare with all white space as one space
  string(REGEX REPLACE "[ \t\n]+" " " output "${output}")
  set(output "${output}" PARENT_SCOPE)
  if(expect_pass AND failed)
    message(FATAL_ERROR "The check failed on allowed includes:\n${output}")
  elseif(NOT expect_pass AND NOT failed)
    message(FATAL_ERROR "The check passed a tree with crossing includes")
  endif()
endfunction()

foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 line)
  if(case MATCHES ";ok$")
    file(WRITE ${tree}/src/${file} "${line}\n")
  endif()
endforeach()
foreach(case ${awaits})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 code)
  if(case MATCHES ";ok$")
    file(WRITE ${tree}/src/${file} "QCoro::Task<> f()\n{\n    ${code}\n}\n")
  endif()
endforeach()
check(ON)

set(problems)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 line)
  if(line MATCHES "^${byte_order_mark}")
    file(WRITE ${tree}/src/${file} "${line}\n")  # only a file's first bytes are a byte order mark
  else()
    file(WRITE ${tree}/src/${file} "// a case\n${line}\n")
  endif()
endforeach()
foreach(case ${awaits})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 code)
  file(WRITE ${tree}/src/${file} "QCoro::Task<> f()\n{\n    ${code}\n}\n")
endforeach()
# Links, to a file and to a folder: a view folder must not pass an engine header off as its own.
file(CREATE_LINK ../hub/HerdrConnection.h ${tree}/src/rail/Connection.h SYMBOLIC)
file(CREATE_LINK ../hub ${tree}/src/rail/engine SYMBOLIC)
list(APPEND awaits "rail/Connection.h|link|a symbolic link" "rail/engine|link|a symbolic link")
check(OFF)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 line)
  list(GET case 2 rule)
  string(FIND "${output}" "src/${file}: " named)
  if(rule STREQUAL "ok")
    if(NOT named EQUAL -1)
      list(APPEND problems "src/${file} (${line}) was refused")
    endif()
  else()
    list(LENGTH case fields)
    if(fields GREATER 3)
      list(GET case 3 line)
    endif()
    string(REGEX REPLACE "[ \t\n]+" " " named "src/${file}: ${line} ")
    string(FIND "${output}" "${named}" at)
    set(found -1)
    if(NOT at EQUAL -1)
      string(LENGTH "${named}" length)
      math(EXPR at "${at} + ${length}")
      string(SUBSTRING "${output}" ${at} -1 said)
      string(FIND "${said}" " src/" next)
      string(SUBSTRING "${said}" 0 ${next} said)
      string(FIND "${said}" "${rule}" found)
    endif()
    if(found EQUAL -1)
      list(APPEND problems "src/${file} (${line}) was not refused with \"${rule}\"")
    endif()
  endif()
endforeach()
foreach(case ${awaits})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 2 rule)
  string(FIND "${output}" "src/${file}: " at)
  if(rule STREQUAL "ok")
    if(NOT at EQUAL -1)
      list(APPEND problems "src/${file} was refused")
    endif()
    continue()
  endif()
  set(found -1)
  # Each finding of the file: the rule is said before the next file's name.
  while(NOT at EQUAL -1 AND found EQUAL -1)
    string(SUBSTRING "${output}" ${at} -1 said)
    string(LENGTH "src/${file}: " length)
    string(SUBSTRING "${said}" ${length} -1 said)
    string(FIND "${said}" " src/" next)
    string(SUBSTRING "${said}" 0 ${next} finding)
    string(FIND "${finding}" "${rule}" found)
    string(FIND "${said}" "src/${file}: " again)
    if(again EQUAL -1)
      break()
    endif()
    string(LENGTH "${output}" total)
    string(LENGTH "${said}" left)
    math(EXPR at "${total} - ${left} + ${again}")
  endwhile()
  if(found EQUAL -1)
    list(APPEND problems "src/${file} was not refused with \"${rule}\"")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "${shown}\nThe check said:\n${output}")
endif()
