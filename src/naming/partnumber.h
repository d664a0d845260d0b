#pragma once

#include <QString>

namespace perechen {

// Manufacturer order codes built from a naming base such as
// "0805 X7R 0,1 мкФ 50 В ± 10%". A piece that no table row gives shows as
// "?" (series, case, voltage) or as empty text (tolerance, capacitance).

// The order code for maker "EPCOS" or "AVX"; empty text for any other maker.
QString BuildPartNumber(QString base, QString maker);

QString EpcosVoltageCode(QString base); // one character, or "?"
QString AvxVoltageCode(QString base);   // three characters, or "?"
// Two significant digits of the capacitance in pF and a power of ten
// ("104" for 0,1 мкФ); empty text when no capacitance unit occurs. Below
// 10 pF the power is negative ("1-1"), and a fractional value keeps its
// decimal comma ("2,1" for 2,2 пФ): there is no order code for those.
QString CapacitanceCode(QString base);
QString ToleranceLetter(QString base); // one letter, or empty text
// The number written before the first " пФ"; 0 when there is none.
float PicofaradValue(QString base);

} // namespace perechen
