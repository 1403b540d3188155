#pragma once

#include "platform/MessageSink.h"

// Answers every message box with its default button, as a fuzz run has nobody to click.
class CSilentSink : public IMessageSink
{
public:
    int ShowMessage(const QString&, const QString&, unsigned type) override { return pellix::DefaultAnswer(type); }
};
