#pragma once

#include "output/listoutput.h"

#include <QString>

#include <memory>
#include <optional>

namespace perechen {

// The documents made from one design: the list of elements (ПЭ3), the
// assembly's СП (спецификация), the list of bought items (ВП).
enum class OutputDocument { List, Sp, Vp };

// The document of a command-line code ("pe3", "sp", "vp"); nothing for another text.
std::optional<OutputDocument> OutputDocumentFromCode(const QString &code);

// The pages' title of a document: its designation and kind ("… Перечень
// элементов"; the СП's designation is the assembly's own, the ВП's that and
// "ВП").
QString DocumentTitle(OutputDocument document, const TitleBlockRecord &record);

// The name a document's output is saved under, without suffix: its
// designation as its title block shows it, or the design's name and the
// document code.
QString DocumentOutputBaseName(OutputDocument document, const TitleBlockRecord &record, const QString &schematicName);

// One output run of the СП, as RunListOutput is of the list: the design's
// components read through the connector (the design variant of `options`),
// the title block as the list reads it, and the sheets drawn. `record` gets
// the СП's own title block. What the design leaves out and the title block
// lacks go to `findings`.
std::shared_ptr<SpreadsheetApplication> RunSpOutput(const QString &schematicName, const ListOutputOptions &options,
                                                    const ListOutputSeams &seams, TitleBlockRecord &record,
                                                    Findings *findings = nullptr);

// The same for the ВП; `record` gets the ВП's own title block.
std::shared_ptr<SpreadsheetApplication> RunVpOutput(const QString &schematicName, const ListOutputOptions &options,
                                                    const ListOutputSeams &seams, TitleBlockRecord &record,
                                                    Findings *findings = nullptr);

// The run of `document`.
std::shared_ptr<SpreadsheetApplication> RunDocumentOutput(OutputDocument document, const QString &schematicName,
                                                          const ListOutputOptions &options,
                                                          const ListOutputSeams &seams, TitleBlockRecord &record,
                                                          Findings *findings = nullptr, ListCounts *counts = nullptr);

} // namespace perechen
