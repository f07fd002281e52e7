// The transaction of a card swiped on the idle screen.
#include <openssl/crypto.h>

#include <cstring>

#include "app.h"
#include "online_service.h"

extern "C" void appRunCardTransaction(const char* track2) {
  MagCardData card;
  std::memset(&card, 0, sizeof card);
  std::strncpy(card.szTrack2, track2, sizeof card.szTrack2 - 1);
  onlineService(card);
  OPENSSL_cleanse(&card, sizeof card);
}
