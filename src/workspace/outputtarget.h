// Where an output may be written. A report, a picture, a workbook, a CSV file or a saved transfer
// never lands on the table it comes from, nor on a file that holds data this program keeps: any dBase
// table (an undo copy is one too), an undo copy's recorded state, a transfer kept in "Передачи", and
// for everything but a saved transfer, any saved transfer. Only creating a table replaces a table.
#pragma once

#include "files/usererror.h"

#include <QString>

namespace darni::workspace {

// What the output is: a saved transfer may replace another saved transfer (outside "Передачи"); a
// document replaces only files that are neither tables nor transfers.
enum class OutputKind { Document, SavedTransfer };

// A refusal of an output's name: the user chose a file that must not be written over.
class OutputRefused : public files::UserError
{
public:
    using files::UserError::UserError;
};

// Throws OutputRefused, naming the file and why, unless `target` may take an output of this kind
// made from the table at `sourceTable` (empty when there is none).
void checkOutputTarget(const QString& target, const QString& sourceTable, OutputKind kind = OutputKind::Document);

} // namespace darni::workspace
