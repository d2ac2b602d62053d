#pragma once

#include <string>

namespace backend {

// Salted, deliberately slow hash (Argon2id through libsodium) in its self-describing text form.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& storedHash, const std::string& password);

} // namespace backend
