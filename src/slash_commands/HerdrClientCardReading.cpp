// The hub's hand-out of the command cards' file readings.
#include "hub/HerdrClient.h"

#include "slash_commands/CardReading.h"

std::unique_ptr<CardReading> HerdrClient::cardReading() const
{
    return std::make_unique<CardReading>();
}
