// The TLS files of a prepared terminal root: a test CA that the terminal
// trusts and the test switch's certificate and key signed by it.
#pragma once

#include <string>

// Names inside the root. The terminal runs in the root and looks for its
// CA files there; the switch is given its two files.
constexpr char kTrustFile[] = "CERT.PEM";              // transaction link
constexpr char kChangeTermTrustFile[] = "CERT_TMS.PEM";  // change-terminal link
constexpr char kSwitchCertFile[] = "switch-tls.pem";
constexpr char kSwitchKeyFile[] = "switch-tls.key";

// Keeps the root's four files when they still belong together (the switch's
// certificate signed by the CA in both trust files, made for 127.0.0.1,
// matching its key, good for another 30 days); otherwise makes them anew:
// RSA keys, so that a TLS 1.0 client with RSA key exchange can connect too.
// The CA's private key is never written: nothing else is signed by it.
// False with a reason in `err` when a file cannot be made or written.
bool PrepareTlsFiles(const std::string& root, std::string* err);
