/* Types that cross the KavoApi boundary. C layout: shared by the program and the library. */
#ifndef KAVOTYPES_H
#define KAVOTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A Fibre Channel World Wide Name: 8 bytes in the order the library delivers them. */
typedef struct WWN {
    uint8_t wwn[8];
} WWN;

#ifdef __cplusplus
}
static_assert(sizeof(WWN) == 8, "WWN crosses the library boundary as 8 bytes");
#endif

#endif /* KAVOTYPES_H */
