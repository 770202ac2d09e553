#pragma once

#include <QString>

// Text as assistive technology gets it, from the view's interface and in its notices alike.
namespace AccessibleText {

// A unit that is no character reads as U+FFFD, and so does a NUL, at which a string on the
// accessibility bus would end.
QString readable(const QString &text);

} // namespace AccessibleText
