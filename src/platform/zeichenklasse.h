// Unicode character classes the system's own tables don't carry. Pure and
// thread-safe.
#pragma once

namespace ovrel {

// True for letters (general categories L*, and the combining marks of
// category Mc that scripts use as vowel signs) and for numbers (Nd, Nl, No).
bool unicode_buchstabe_oder_zahl(char32_t c);

}  // namespace ovrel
