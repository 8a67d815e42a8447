/*
 * kiv_agent.c - the KIV target agent (see kiv_agent.h for its use).
 *
 * Request frames, all characters printable ASCII, hex digits upper case:
 *   type 'R'/'W'/'X', length (2 hex), address (6), count (4), header sum (2),
 *   for 'W' the data (2 per byte) and a final sum (2).
 * A sum is the low 8 bits of the codes of all characters of the frame in
 * front of it. Blanks, CR, LF and tab are ignored wherever they stand.
 *
 * Written for a 16-bit int: every value that can pass 65535 is uint32_t,
 * and no arithmetic on uint16_t is trusted to be done in more than 16 bits.
 */
#include "kiv_agent.h"

#include <stddef.h>

#include "kiv_port.h"

#define KIV_DC1 0x11u /* to Run-Mode */
#define KIV_DC3 0x13u /* to Debug-Mode */

#define KIV_MAX_READ 256u            /* bytes of one "R" */
#define KIV_ADDRESS_SPACE 0x100000ul /* 20-bit addresses */

enum {
    RX_IDLE,    /* between frames */
    RX_DISCARD, /* resynchronising: skip up to the next request */
    RX_HEADER,  /* length, address, count, header sum: 14 digits */
    RX_DATA,    /* a "W" frame's data */
    RX_SUM      /* a "W" frame's final sum */
};

static const char kHex[] = "0123456789ABCDEF";

/* Characters that begin something the agent serves. Inside a broken frame
   they are where the next request starts, so they end the resynchronisation. */
static int opensRequest(uint8_t c)
{
    return c == 'R' || c == 'W' || c == 'X' || c == '?' || c == KIV_DC1 || c == KIV_DC3;
}

static int isBlank(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

/* The link's hex digits are upper case only; -1 for anything else. */
static int hexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') return (int)(c - '0');
    if (c >= 'A' && c <= 'F') return (int)(c - 'A') + 10;
    return -1;
}

/* ---- sending --------------------------------------------------------- */

static void put(KivState *s, uint8_t c)
{
    s->outSum = (uint8_t)(s->outSum + c);
    KivPortPutChar(c);
}

/* `digits` hex digits of v, most significant first. */
static void putHex(KivState *s, uint32_t v, unsigned digits)
{
    while (digits > 0) {
        --digits;
        put(s, (uint8_t)kHex[(v >> (4u * digits)) & 0xFu]);
    }
}

/* A frame's type and length field; its checksum starts with them. */
static void beginFrame(KivState *s, uint8_t type, uint8_t length)
{
    s->outSum = 0;
    put(s, type);
    putHex(s, length, 2);
}

/* Every checksum covers everything sent of the frame before it. */
static void putSum(KivState *s) { putHex(s, s->outSum, 2); }

/* An "N" frame; code 0 acknowledges a write. */
static void sendN(KivState *s, uint8_t code)
{
    beginFrame(s, 'N', 2);
    putHex(s, code, 2);
    putSum(s);
}

static void sendModeFrame(KivState *s)
{
    uint8_t type = '-';
    if (s->mode == KIV_MODE_RUN) {
        type = s->plusNext ? '+' : '*';
        s->plusNext = (uint8_t)!s->plusNext;
    }
    beginFrame(s, type, 0);
    putSum(s);
}

static void sendName(KivState *s)
{
    unsigned i;
    beginFrame(s, 'L', 6);
    for (i = 0; i < 6; ++i) put(s, (uint8_t)s->name[i]);
    putSum(s);
}

/* ---- serving --------------------------------------------------------- */

static void enterMode(KivState *s, uint8_t mode)
{
    s->mode = mode;
    s->lastTick = KivPortMs();
    sendModeFrame(s);
}

/* A range that runs past the 20-bit address space is refused whole:
   nothing is read or written, rather than wrapping round to address 0. */
static int fitsAddressSpace(const KivState *s) { return s->adr + (uint32_t)s->count <= KIV_ADDRESS_SPACE; }

static void serveRead(KivState *s)
{
    uint32_t i;
    if (!fitsAddressSpace(s)) {
        sendN(s, KIV_NAK_GENERAL);
        return;
    }
    /* The bytes are read while they are sent: no buffer, and the memory is
       read in ascending order, once, as the PC asked. */
    beginFrame(s, 'V', 0x0A);
    putHex(s, s->adr, 6);
    putHex(s, s->count, 4);
    putSum(s);
    for (i = 0; i < s->count; ++i) putHex(s, KivPortRead(s->adr + i), 2);
    putSum(s);
}

static void serveWrite(KivState *s)
{
    uint16_t i;
    if (!fitsAddressSpace(s)) {
        sendN(s, KIV_NAK_GENERAL);
        return;
    }
    for (i = 0; i < s->count; ++i) KivPortWrite(s->adr + i, s->data[i]);
    sendN(s, 0);
}

static void serveExecute(KivState *s)
{
    if (s->adr >= KIV_ADDRESS_SPACE) {
        sendN(s, KIV_NAK_GENERAL);
        return;
    }
    /* A routine that never returns leaves the request unanswered, as the
       device would; the agent goes on serving the next request. */
    if (KivPortCall(s->adr)) {
        beginFrame(s, '&', 0);
        putSum(s);
    }
}

/* ---- receiving ------------------------------------------------------- */

static void endRequest(KivState *s, uint8_t next)
{
    ++s->requests;
    s->rx = next;
}

static void startOrCommand(KivState *s, uint8_t c)
{
    switch (c) {
    case KIV_DC3:
        enterMode(s, KIV_MODE_DEBUG);
        return;
    case KIV_DC1:
        enterMode(s, KIV_MODE_RUN);
        return;
    case '?':
        sendName(s);
        return;
    case 'R':
    case 'W':
    case 'X':
        s->type = c;
        s->sum = c;
        s->acc = 0;
        s->pos = 0;
        s->rx = RX_HEADER;
        return;
    default:
        /* One NAK for a run of garbage: the characters after it are
           skipped until something opens a request. */
        sendN(s, KIV_NAK_UNKNOWN_CMD);
        s->rx = RX_DISCARD;
        return;
    }
}

static void headerDone(KivState *s, uint8_t headerSumSent)
{
    int countOk;
    /* A bad header leaves the data length unknown: whatever follows of a
       "W" frame is skipped as garbage. "R" and "X" frames end here anyway. */
    if (headerSumSent != s->headerSum) {
        sendN(s, KIV_NAK_HEADER_CHECKSUM);
        endRequest(s, s->type == 'W' ? RX_DISCARD : RX_IDLE);
        return;
    }
    if (s->type == 'W') {
        /* The length field is 2n + 12, modulo 256. */
        if (s->count < 1 || s->count > KIV_BUF_SIZE || s->length != (uint8_t)(2u * s->count + 12u)) {
            sendN(s, KIV_NAK_LENGTH);
            endRequest(s, RX_DISCARD);
            return;
        }
        s->pos = 0;
        s->rx = RX_DATA;
        return;
    }
    countOk = s->type == 'R' ? (s->count >= 1 && s->count <= KIV_MAX_READ) : s->count == 0;
    if (s->length != 0x0A || !countOk) {
        sendN(s, KIV_NAK_LENGTH);
        endRequest(s, RX_IDLE);
        return;
    }
    endRequest(s, RX_IDLE);
    if (s->mode == KIV_MODE_RUN)
        sendN(s, KIV_NAK_IN_RUN);
    else if (s->type == 'R')
        serveRead(s);
    else
        serveExecute(s);
}

static void writeDone(KivState *s, uint8_t sumSent)
{
    endRequest(s, RX_IDLE);
    if (sumSent != s->sum)
        sendN(s, KIV_NAK_CHECKSUM);
    else if (s->mode == KIV_MODE_RUN)
        sendN(s, KIV_NAK_IN_RUN);
    else
        serveWrite(s);
}

/* One hex digit d (character c) of a request frame. */
static void frameDigit(KivState *s, uint8_t c, uint8_t d)
{
    switch (s->rx) {
    case RX_HEADER:
        /* length 2, address 6, count 4, then the header sum 2, which the
           final sum of a "W" frame covers as well */
        s->sum = (uint8_t)(s->sum + c);
        s->acc = (s->acc << 4) | d;
        ++s->pos;
        if (s->pos == 2) {
            s->length = (uint8_t)s->acc;
            s->acc = 0;
        } else if (s->pos == 8) {
            s->adr = s->acc;
            s->acc = 0;
        } else if (s->pos == 12) {
            s->count = (uint16_t)s->acc;
            s->acc = 0;
            s->headerSum = s->sum;
        } else if (s->pos == 14) {
            headerDone(s, (uint8_t)s->acc);
        }
        return;
    case RX_DATA:
        s->sum = (uint8_t)(s->sum + c);
        if ((s->pos & 1u) == 0) {
            s->hiDigit = d;
        } else {
            s->data[s->pos >> 1] = (uint8_t)((s->hiDigit << 4) | d);
        }
        ++s->pos;
        /* count <= KIV_BUF_SIZE <= 256, so 2 * count fits 16 bits */
        if (s->pos == (uint16_t)(2u * s->count)) {
            s->pos = 0;
            s->acc = 0;
            s->rx = RX_SUM;
        }
        return;
    case RX_SUM:
        s->acc = (s->acc << 4) | d;
        ++s->pos;
        if (s->pos == 2) writeDone(s, (uint8_t)s->acc);
        return;
    default:
        return;
    }
}

static void receiveChar(KivState *s, uint8_t c)
{
    int d;
    if (isBlank(c)) return;
    if (s->rx == RX_IDLE) {
        startOrCommand(s, c);
        return;
    }
    if (s->rx == RX_DISCARD) {
        /* The rest of a broken frame is skipped quietly. */
        if (opensRequest(c)) startOrCommand(s, c);
        return;
    }
    d = hexDigit(c);
    if (d < 0) {
        /* A frame cut short by the next request (a character lost on the
           line, a PC that gave up waiting) is refused, and the request
           served. */
        sendN(s, KIV_NAK_HEX_FIELD);
        endRequest(s, RX_DISCARD);
        if (opensRequest(c)) startOrCommand(s, c);
        return;
    }
    frameDigit(s, c, (uint8_t)d);
}

/* At most one mode frame per call: a long gap (the application busy) is
   not made up with a burst, and the period keeps its phase. */
static void tick(KivState *s)
{
    uint32_t elapsed;
    if (s->tickMs == 0) return;
    elapsed = KivPortMs() - s->lastTick;
    if (elapsed >= s->tickMs) {
        s->lastTick += elapsed - elapsed % s->tickMs;
        sendModeFrame(s);
    }
}

/* ---- the interface --------------------------------------------------- */

void KivInitState(KivState *s, const KivConfig *config)
{
    size_t i;
    int ended = 0;
    uint8_t *bytes = (uint8_t *)s;
    for (i = 0; i < sizeof *s; ++i) bytes[i] = 0;
    /* The PC skips blanks in what it receives, so a name must have none. */
    for (i = 0; i < 6; ++i) {
        char c = '_';
        if (!ended && config->name[i] == '\0') ended = 1;
        if (!ended && config->name[i] > ' ' && config->name[i] <= '~') c = config->name[i];
        s->name[i] = c;
    }
    s->tickMs = config->tickMs;
    s->rx = RX_IDLE;
    enterMode(s, config->startDebug ? KIV_MODE_DEBUG : KIV_MODE_RUN);
}

void KivLoopState(KivState *s)
{
    int c;
    while ((c = KivPortGetChar()) >= 0) receiveChar(s, (uint8_t)c);
    tick(s);
}

int KivIdleState(const KivState *s) { return s->rx == RX_IDLE || s->rx == RX_DISCARD; }

static KivState kivAgent;

void KivInit(void)
{
    KivConfig config;
    config.name = KIV_NAME;
    config.tickMs = KIV_TICK_MS;
    config.startDebug = KIV_START_DEBUG;
    KivPortInit();
    KivInitState(&kivAgent, &config);
}

void KivLoop(void) { KivLoopState(&kivAgent); }

int KivIdle(void) { return KivIdleState(&kivAgent); }
