// Key derivations computed without the library, as the tests' peers: the
// TLS 1.0 PRF through OpenSSL's own TLS1-PRF KDF, and the SSL 3.0 key
// derivation written out with plain MD5 and SHA-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swtest {

std::vector<uint8_t> reference_tls1_prf(const std::vector<uint8_t>& secret, const std::string& label,
                                        const std::vector<uint8_t>& seed, size_t len);
// MD5(secret + SHA1("A" + secret + r1 + r2)) + MD5(secret + SHA1("BB" + ...)) ...,
// cut to len bytes.
std::vector<uint8_t> reference_ssl3_derive(const std::vector<uint8_t>& secret, const std::vector<uint8_t>& r1,
                                           const std::vector<uint8_t>& r2, size_t len);

}  // namespace swtest
