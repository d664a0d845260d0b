#include "commands.h"

using namespace perechen::cli;

namespace {

int runMainWindow(const Invocation &in)
{
    return runWindow(in.argc, in.argv);
}

} // namespace

// Also the text of the manual page, through help2man, and of the README's
// list of commands.
const Program &perechenProgram()
{
    static const Program program{
        "perechen",
        PERECHEN_VERSION,
        "Composes the list of elements (ПЭ3) of an electronic schematic as finished A4 drawing sheets.\n"
        "\n"
        "With no command, shows the main window \"Генератор перечней\" on the design that the\n"
        "schematic editor stand-in sch-host holds.",
        runMainWindow,
        {"the main window has ended", "start-up failed (a step of the load sequence)", "an unknown command"},
        {
            {"open",
             "have sch-host hold DESIGN (starting it in the background when none\n"
             "answers), then show the main window; without DESIGN a file dialog asks",
             {{"DESIGN", true}},
             {},
             "Has the schematic editor stand-in sch-host hold DESIGN, then shows the main window on it.\n"
             "\n"
             "When no sch-host answers on the socket, one is started in the background serving DESIGN;\n"
             "it ends after \"Выход\" of the last main window using it has been answered. When sch-host\n"
             "holds another design, the user is asked before it switches, and asked what to do with\n"
             "its unsaved changes. Without DESIGN a file dialog offers the design files.",
             {"the main window has ended",
              "nothing was opened: a refused or missing design, a declined switch,\n"
              "a cancelled dialog, a failed start-up"},
             runOpen},
            {"export",
             "write the list as a workbook or PDF (or both) without a\n"
             "window, display or sch-host",
             {{"DESIGN"}},
             {
                 {"--output", "-o", "LIST", "the workbook to write (LIST.xlsx), or, named\n"
                                           "LIST.pdf, only the pages", true},
                 {"--document", "", "pe3|sp|vp",
                  "the document to write: pe3 the list of elements (default),\n"
                  "sp the assembly's СП (ГОСТ 2.106 forms 1 and 1а),\n"
                  "vp the list of bought items (form 5, A3 across)"},
                 {"--pdf", "", "LIST.pdf", "also the pages (A4; the ВП's A3), beside the workbook"},
                 {"--no-divide", "", "", "no empty row between designator groups (the list only)"},
                 {"--no-titles", "", "", "no title row over each group (the list only)"},
                 {"--no-frame", "", "", "no drawing frame, title blocks or page set-up"},
                 {"--dash-ranges", "", "", "ranges written \"C8 – C12\" instead of \"C8...C12\""},
                 {"--reserve-positions", "", "N", "the СП: N position numbers left free after each section"},
                 {"--change-sheet", "", "", "a change registration sheet at the end"},
                 {"--gost-font", "", "", "every text in the drawing font of GOST 2.304 (osifont)"},
                 {"--db", "", "PATH",
                  "the title-block store (default: the program's own); one\n"
                  "that cannot be read stops the export, while the default\n"
                  "one only gives a warning and a list without its data"},
                 {"--variant", "", "NAME",
                  "the list of the KiCad design variant NAME (its DNP,\n"
                  "in-BOM and field changes); without it the base design"},
                 {"--dnp", "", "omit", "leave out the parts not fitted (value \"DNP\" or \"NC\")\n"
                                       "instead of listing them apart, \"Не устанавливать\""},
                 {"--strict", "", "",
                  "write nothing when 'perechen check' would report findings;\n"
                  "they are printed on standard error"},
             },
             "Writes the list of elements of DESIGN without a window, display or sch-host; with\n"
             "--document, the assembly's СП or list of bought items (ВП) instead.",
             {"the list is written",
              "the design or the store given is missing or refused, an output\n"
              "cannot be written, or --strict found something"},
             runExport},
            {"check",
             "report what the list would print wrong, writing nothing",
             {{"DESIGN"}},
             {
                 {"--db", "", "PATH",
                  "the title-block store (default: the program's own); one that cannot be read\n"
                  "stops the check, while the default one only gives a warning"},
                 {"--json", "", "", "the findings as a JSON array on standard output"},
                 {"--document", "", "pe3|sp|vp", "the document to check, as for 'perechen export'"},
                 {"--variant", "", "NAME", "the list of the KiCad design variant NAME; without it the base design"},
                 {"--dnp", "", "omit", "as for 'perechen export'"},
                 {"--dash-ranges", "", "", "as for 'perechen export'"},
                 {"--change-sheet", "", "", "as for 'perechen export'"},
                 {"--gost-font", "", "", "as for 'perechen export'"},
             },
             "Reports what the list of elements of DESIGN would print wrong, one finding a line, without\n"
             "writing anything and without a window, display or sch-host. The list is the one the\n"
             "options window's defaults give.",
             {"no findings but notes", "findings, or the design could not be checked"},
             runCheck},
            {"compose",
             "composed names of tab-separated attribute lines read from standard input",
             {},
             {},
             "Reads lines of seven fields separated by tabs (UTF-8): designator, Title, Type, SType,\n"
             "Value, Addit, Docum; prints one composed name per line, an empty line for a line it\n"
             "rejects.",
             {"every line composed",
              "a line that is not UTF-8 or lacks fields, or standard input or output failed"},
             runCompose,
             "< LINES"},
        },
        "'perechen COMMAND --help' describes a command.",
    };
    return program;
}
