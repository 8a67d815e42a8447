/*
 * kiv_agent.h - the KIV target agent: the far end of the KIV link, inside
 * the MSP430FR application.
 *
 *     int main(void) {
 *         ... clocks, pins ...
 *         KivInit();                  once, interrupts may still be off
 *         __enable_interrupt();
 *         for (;;) {
 *             KivLoop();              as often as the application can
 *             ... the application ...
 *         }
 *     }
 *
 * What it serves (the PC's debugger and kivctl send these):
 *   "R" frame  -> "V" frame with the bytes read
 *   "W" frame  -> the bytes written, then "N" frame with code 00
 *   "X" frame  -> the routine at the address called; "&" once it returned
 *   DC3 / DC1  -> Debug-Mode, confirmed with "-" / Run-Mode, with the life
 *                 ticks "*" and "+"; both are sent again every tick period
 *   "?"        -> "L" frame with the agent's 6-character name
 * In Run-Mode R, W and X are refused with NAK code 03. A broken request
 * gets one NAK frame (codes below) and the agent picks up the next request.
 *
 * The agent itself uses no RAM in 1C00h..1DFFh: the PC downloads its
 * routines, parameter block and transfer buffer there. Keep the linker from
 * placing anything of the application there either (docs/target-agent.md).
 *
 * C99, freestanding: <stdint.h> and <stddef.h> only, no heap, no floating
 * point, correct with a 16-bit int.
 */
#ifndef KIV_AGENT_H
#define KIV_AGENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Build-time settings of KivInit(); define them on the compiler's command
   line (-DKIV_NAME=\"Pump01\") or before including this file. */
#ifndef KIV_NAME
#define KIV_NAME "KivAgt" /* answered to "?": 6 characters, cut or padded with "_" */
#endif
#ifndef KIV_TICK_MS
#define KIV_TICK_MS 500u /* life-tick period in ms; 0: only mode changes are confirmed */
#endif
#ifndef KIV_START_DEBUG
#define KIV_START_DEBUG 0 /* 1: power up in Debug-Mode instead of Run-Mode */
#endif
#ifndef KIV_BUF_SIZE
#define KIV_BUF_SIZE 256 /* largest "W" the agent takes (1..256 bytes); it needs this much RAM */
#endif

#if KIV_BUF_SIZE < 1 || KIV_BUF_SIZE > 256
#error "KIV_BUF_SIZE must lie in 1..256"
#endif

/* NAK codes of the agent's "N" frames; the PC shows their texts. */
enum {
    KIV_NAK_GENERAL = 1,         /* the range does not fit the 20-bit address space */
    KIV_NAK_HEX_FIELD = 2,       /* no upper-case hex digit inside a frame */
    KIV_NAK_IN_RUN = 3,          /* R, W or X while in Run-Mode */
    KIV_NAK_LENGTH = 5,          /* length field or count out of range */
    KIV_NAK_UNKNOWN_CMD = 6,     /* a character between frames that opens nothing */
    KIV_NAK_CHECKSUM = 7,        /* the final checksum of a "W" frame */
    KIV_NAK_HEADER_CHECKSUM = 10 /* the header checksum of any request */
};

/* Operating modes. */
enum { KIV_MODE_RUN = 0, KIV_MODE_DEBUG = 1 };

/* Settings of one agent (KivInit() takes them from the macros above). */
typedef struct KivConfig {
    const char *name;   /* NUL-terminated; blanks and control characters sent as "_" */
    uint32_t tickMs;    /* life-tick period in ms, 0 = none */
    uint8_t startDebug; /* nonzero: power up in Debug-Mode */
} KivConfig;

/* The agent's whole state. Its fields are the agent's own; they are here
   only so that a program can hold more than one agent (the simulator). */
typedef struct KivState {
    uint32_t adr;       /* address field of the request */
    uint32_t acc;       /* hex digits of the field being received */
    uint32_t tickMs;    /* life-tick period */
    uint32_t lastTick;  /* KivPortMs() when the last mode frame was due */
    uint32_t requests;  /* R, W and X frames finished, served or refused */
    uint16_t count;     /* count field of the request */
    uint16_t pos;       /* hex digits received of the current part of the frame */
    uint8_t rx;         /* receive state */
    uint8_t type;       /* 'R', 'W' or 'X' */
    uint8_t sum;        /* low 8 bits of the request's characters so far */
    uint8_t headerSum;  /* the same after the count field */
    uint8_t length;     /* length field */
    uint8_t hiDigit;    /* first digit of a data byte */
    uint8_t mode;       /* KIV_MODE_RUN or KIV_MODE_DEBUG */
    uint8_t plusNext;   /* the next Run-Mode tick is "+" */
    uint8_t outSum;     /* running checksum of the frame being sent */
    char name[6];
    uint8_t data[KIV_BUF_SIZE]; /* a "W" frame's bytes, written once its checksum holds */
} KivState;

/* The agent most applications need: one, configured by the macros above.
   KivInit() calls KivPortInit(), powers up in its start mode and sends that
   mode's frame at once. KivLoop() serves every character received so far
   (answers are sent before it returns; an "X" runs its routine inside it)
   and sends a life tick when one is due. */
void KivInit(void);
void KivLoop(void);

/* Nonzero while no request is half received: a good moment for the
   application to sleep until the next character arrives. */
int KivIdle(void);

/* The same on an agent state of the caller's; KivInitState() does not
   call KivPortInit(). */
void KivInitState(KivState *s, const KivConfig *config);
void KivLoopState(KivState *s);
int KivIdleState(const KivState *s);

#ifdef __cplusplus
}
#endif

#endif /* KIV_AGENT_H */
