#pragma once

#include <QString>
#include <QStringList>

namespace QuorvantaTest {

// Every file under the folders (links left out) that holds any of the texts,
// as it stands or lower-cased, as "<path>: <text>".
QStringList filesHolding(const QStringList &folders, const QStringList &texts);

} // namespace QuorvantaTest
