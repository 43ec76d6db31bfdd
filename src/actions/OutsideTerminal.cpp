#include "actions/OutsideTerminal.h"

QCoro::Task<std::optional<OutsideTerminal::Host>> OutsideTerminal::host(ExternalProcess process)
{
    co_return co_await ExternalTerminalInput::host(std::move(process));
}

QCoro::Task<Status> OutsideTerminal::focus(HerdrAgent agent)
{
    const Result<Host> done = co_await ExternalTerminalInput::perform(ExternalTerminalInput::Action::focus(), std::move(agent));
    co_return done ? Status(Done{}) : Status(done.failure());
}

QCoro::Task<Status> OutsideTerminal::press(QString key, HerdrAgent agent)
{
    co_return co_await ExternalTerminalInput::press(std::move(key), std::move(agent));
}
