// Compiles in the zorbel command's context: the library's exports, ours among them.
#include <zorbel.h>
#include <zorbel_listing.h>

BOOL layering_probe(HKIVMAN manager) {
  BOOL made = FALSE;
  WORD current = 0;
  return zorbelGetSelection(manager, &made, &current) && kivGetErrorMesID() == 0;
}
