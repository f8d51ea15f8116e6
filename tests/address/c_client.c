/* A client of the public header written in C: the header compiles as C, its layout
 * assertions included, and a record built here crosses the boundary as the C++ side sees
 * it. */
#include <string.h>

#include "vkbcore.h"

SrvcResult CClientPrinterPortToNsaddr(Nsaddr* destination);

SrvcResult CClientPrinterPortToNsaddr(Nsaddr* destination) {
    static const char name[] = "LPT_USB2:";
    Auaddr source;
    memset(&source, 0, sizeof(source));
    source.protocol = 270;
    source.addr1.family = SRVC_AF_LPT;
    source.addr1.port = 0x1234;
    memcpy(source.addr1.portName, name, sizeof(name));
    return AuSrvcAuaddrToNsaddr(&source, destination);
}
