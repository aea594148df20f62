// Why a report was not printed: a cause that code can test and a Russian text naming the printer.
#pragma once

#include "files/usererror.h"

namespace darni::printing {

class PrintError : public files::UserError
{
public:
    enum class Cause {
        NoSuchPrinter, // no queue of that name, or none at all
        NoA4,          // the queue offers no A4 sheets
        Orientation,   // the queue will not print in the layout's orientation
        Refused,       // the queue would not begin the job
    };

    PrintError(Cause cause, const QString& message) : files::UserError(message), m_cause(cause) {}

    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

} // namespace darni::printing
