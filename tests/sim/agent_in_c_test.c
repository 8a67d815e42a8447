/*
 * The agent as an application builds it: plain C, KivInit()/KivLoop(), the
 * settings given as macros (here a 16-byte write buffer, a name, a 100 ms
 * tick, Debug-Mode at power-up) and a port of the application's own, which
 * records every memory access. Exit status 0 when every check held.
 */
#include <stdio.h>
#include <string.h>

#include "agent/kiv_agent.h"
#include "agent/kiv_port.h"

#if KIV_BUF_SIZE != 16
#error "built with -DKIV_BUF_SIZE=16"
#endif

static const char *rxText;
static char txText[4096];
static size_t txLen;
static uint32_t nowMs;
static uint8_t memory[0x100000];
static uint32_t writeLow = 0xFFFFFFFFu, writeHigh;
static unsigned writes, failures, checks;

void KivPortInit(void) {}
void KivPortPutChar(uint8_t c)
{
    if (txLen + 1 < sizeof txText) txText[txLen++] = (char)c;
    txText[txLen] = '\0';
}
int KivPortGetChar(void) { return *rxText ? (uint8_t)*rxText++ : -1; }
uint32_t KivPortMs(void) { return nowMs; }
uint8_t KivPortRead(uint32_t adr) { return memory[adr & 0xFFFFFu]; }
void KivPortWrite(uint32_t adr, uint8_t value)
{
    memory[adr & 0xFFFFFu] = value;
    ++writes;
    if (adr < writeLow) writeLow = adr;
    if (adr > writeHigh) writeHigh = adr;
}
int KivPortCall(uint32_t adr)
{
    (void)adr;
    return 1;
}

static const char *exchange(const char *in)
{
    rxText = in;
    txLen = 0;
    txText[0] = '\0';
    KivLoop();
    return txText;
}

static void expect(const char *what, const char *got, const char *want)
{
    ++checks;
    if (strcmp(got, want) != 0) {
        ++failures;
        printf("FAILED %s: got \"%s\", want \"%s\"\n", what, got, want);
    }
}

static void expectTrue(const char *what, int ok)
{
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAILED %s\n", what);
    }
}

/* A frame with its checksum appended. */
static const char *framed(const char *body, char *out)
{
    unsigned sum = 0;
    size_t i;
    for (i = 0; body[i]; ++i) sum += (unsigned char)body[i];
    sprintf(out, "%s%02X", body, sum & 0xFFu);
    return out;
}

int main(void)
{
    char w16[64], w17[80], both[200], head[32], r256[32];
    const char *got;
    size_t i;

    rxText = "";
    KivInit();
    expect("power-up in Debug-Mode", txText, "-008D");
    expect("the name given at build time", exchange("?"), "L06Pump01B5");

    /* The largest write the buffer holds. */
    framed("W2C001C000010", head);
    strcpy(w16, head);
    for (i = 0; i < 16; ++i) sprintf(w16 + strlen(w16), "%02X", (unsigned)(0xA0 + i));
    {
        char tmp[64];
        strcpy(tmp, w16);
        framed(tmp, w16);
    }
    expect("a 16-byte write", exchange(w16), "N020010");
    expectTrue("written where asked and nowhere else", writes == 16 && writeLow == 0x1C00 && writeHigh == 0x1C0F);
    expectTrue("the bytes", memory[0x1C00] == 0xA0 && memory[0x1C0F] == 0xAF && memory[0x1C10] == 0);

    /* One byte more than the buffer: refused before any data is taken,
       and a request sent right behind it is served. */
    writes = 0;
    framed("W2E001D000011", head);
    strcpy(w17, head);
    for (i = 0; i < 17; ++i) strcat(w17, "55");
    {
        char tmp[80];
        strcpy(tmp, w17);
        framed(tmp, w17);
    }
    strcpy(both, w17);
    strcat(both, framed("R0A001C000002", head));
    expect("a write longer than the buffer, then a read", exchange(both), "N020515V0A001C000002BDA0A126");
    expectTrue("nothing written", writes == 0);

    /* Reads are sent as they are read: 256 bytes need no buffer. */
    got = exchange(framed("R0A0000000100", r256));
    expectTrue("a 256-byte read", strlen(got) == 15 + 512 + 2 && strncmp(got, "V0A0000000100", 13) == 0);

    /* Life ticks every 100 ms in Debug-Mode, at most one per loop. */
    nowMs = 99;
    expect("no tick before the period", exchange(""), "");
    nowMs = 100;
    expect("the tick", exchange(""), "-008D");
    nowMs = 5000;
    expect("one tick after a long gap", exchange(""), "-008D");
    expect("and not a second", exchange(""), "");
    expect("Run-Mode", exchange("\x11"), "*008A");
    nowMs = 5100;
    expect("the next life tick", exchange(""), "+008B");
    expectTrue("idle between frames", KivIdle());
    exchange("R0A00");
    expectTrue("not idle inside a frame", !KivIdle());

    printf("agent in C: %u of %u checks held\n", checks - failures, checks);
    return failures == 0 ? 0 : 1;
}
