#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Query pairs in the order an operation lists them; every value is text.
using QueryPairs = std::vector<std::pair<QString, QString>>;

// Writes the pairs as an HTML form query (without the "?"): UTF-8, every byte outside
// A-Z a-z 0-9 - . _ ~ percent-escaped, a blank as "+", pairs joined with "&", and a pair whose
// value is empty as its key alone. QUrlQuery leaves "+" as it is, which the back end reads as a
// blank, so an e-mail "a+b@x.id" would never be found.
QByteArray formEncodeQuery(const QueryPairs& pairs);
