/*
 * kiv_port_msp430_euscia.c - the agent's port for an eUSCI_A UART of an
 * MSP430FR59xx/FR69xx device (MSP430FR5994, FR5969, FR6989, FR6047 and
 * their relatives), for GCC (msp430-elf-gcc) or clang.
 *
 * Settings, on the compiler's command line or in a header included first:
 *   KIV_LAUNCHPAD  5994, 5969 or 6989: the UART and pins of that LaunchPad's
 *                  back-channel UART (eUSCI_A0 on P2.0/P2.1, or eUSCI_A1 on
 *                  P3.4/P3.5 for the FR6989); leave it out to choose
 *   KIV_UART       0..3: eUSCI_A0..A3 (default 0); then set the pins up in
 *                  the application
 *   KIV_SMCLK_HZ   8000000 or 16000000: SMCLK as the application sets it
 *                  up (default 8000000); the UART runs from SMCLK
 *   KIV_BAUD       115200 or 256000 (default 115200)
 *   KIV_RX_RING    receive ring size, 16, 32, 64, 128 or 256 (default 128);
 *                  it must hold what arrives between two KivLoop() calls
 *   KIV_UART_VECTOR  the UART's interrupt vector number; with the vendor's
 *                  <msp430.h> on the include path it is found there. Without
 *                  it, call KivPortUartIsr() from your own UART interrupt.
 *   KIV_RX_HOOK()  run at the end of the receive interrupt, e.g.
 *                  __bic_SR_register_on_exit(LPM0_bits) to wake a sleeping
 *                  main loop (default: nothing)
 *
 * The millisecond clock: call KivPortAddMs(n) from a timer interrupt the
 * application already has, with n its period in ms. Without it the clock
 * stands still, and only the periodic life ticks stop.
 *
 * Register addresses and the baud-rate settings are those of the family's
 * user's guide and the devices' data sheets (eUSCI_A UART, digital I/O),
 * written out here so the file needs no vendor header.
 */
#include "kiv_port.h"

#if defined(__TI_COMPILER_VERSION__) || defined(__IAR_SYSTEMS_ICC__)
#error "this port uses GCC/clang inline assembly; write KivPortRead, KivPortWrite and KivPortCall with your compiler's 20-bit intrinsics (docs/target-agent.md)"
#endif

#if defined(__has_include)
#if __has_include(<msp430.h>)
#include <msp430.h> /* only for the interrupt vector numbers */
#endif
#endif

/* ---- settings ---------------------------------------------------------- */

#if defined(KIV_LAUNCHPAD)
#if KIV_LAUNCHPAD == 5994 || KIV_LAUNCHPAD == 5969
#define KIV_UART 0
#define KIV_PINS_P2_0_1 1 /* P2.0 TXD, P2.1 RXD: P2SEL1 = 1, P2SEL0 = 0 */
#elif KIV_LAUNCHPAD == 6989
#define KIV_UART 1
#define KIV_PINS_P3_4_5 1 /* P3.4 TXD, P3.5 RXD: P3SEL0 = 1, P3SEL1 = 0 */
#else
#error "KIV_LAUNCHPAD must be 5994, 5969 or 6989"
#endif
#endif

#ifndef KIV_UART
#define KIV_UART 0
#endif
#ifndef KIV_SMCLK_HZ
#define KIV_SMCLK_HZ 8000000
#endif
#ifndef KIV_BAUD
#define KIV_BAUD 115200
#endif
#ifndef KIV_RX_RING
#define KIV_RX_RING 128
#endif
#ifndef KIV_RX_HOOK
#define KIV_RX_HOOK()
#endif

#if KIV_RX_RING != 16 && KIV_RX_RING != 32 && KIV_RX_RING != 64 && KIV_RX_RING != 128 && KIV_RX_RING != 256
#error "KIV_RX_RING must be 16, 32, 64, 128 or 256"
#endif

/* Baud-rate generator, oversampling (UCOS16) in every case: N = SMCLK/baud,
   UCBRx = INT(N/16), UCBRFx = INT(frac(N/16) * 16), UCBRSx from the user's
   guide's table for frac(N). */
#if KIV_SMCLK_HZ == 8000000 && KIV_BAUD == 115200
#define KIV_BRW 4u      /* N = 69.44 */
#define KIV_BRF 5u
#define KIV_BRS 0x55u   /* frac 0.444 */
#elif KIV_SMCLK_HZ == 8000000 && KIV_BAUD == 256000
#define KIV_BRW 1u      /* N = 31.25 */
#define KIV_BRF 15u
#define KIV_BRS 0x22u   /* frac 0.25 */
#elif KIV_SMCLK_HZ == 16000000 && KIV_BAUD == 115200
#define KIV_BRW 8u      /* N = 138.89 */
#define KIV_BRF 10u
#define KIV_BRS 0xF7u   /* frac 0.889 */
#elif KIV_SMCLK_HZ == 16000000 && KIV_BAUD == 256000
#define KIV_BRW 3u      /* N = 62.5 */
#define KIV_BRF 14u
#define KIV_BRS 0x55u   /* frac 0.5 */
#else
#error "KIV_SMCLK_HZ must be 8000000 or 16000000 and KIV_BAUD 115200 or 256000"
#endif

/* ---- registers --------------------------------------------------------- */

#define KIV_REG8(adr) (*(volatile uint8_t *)(adr))
#define KIV_REG16(adr) (*(volatile uint16_t *)(adr))

/* eUSCI_A0 at 05C0h, A1 at 05E0h, A2 at 0600h, A3 at 0620h */
#if KIV_UART < 0 || KIV_UART > 3
#error "KIV_UART must be 0..3"
#endif
#define KIV_UCA_BASE (0x05C0u + 0x20u * (KIV_UART))
#define KIV_UCA_CTLW0 KIV_REG16(KIV_UCA_BASE + 0x00u)
#define KIV_UCA_BRW KIV_REG16(KIV_UCA_BASE + 0x06u)
#define KIV_UCA_MCTLW KIV_REG16(KIV_UCA_BASE + 0x08u)
#define KIV_UCA_RXBUF KIV_REG16(KIV_UCA_BASE + 0x0Cu)
#define KIV_UCA_TXBUF KIV_REG16(KIV_UCA_BASE + 0x0Eu)
#define KIV_UCA_IE KIV_REG16(KIV_UCA_BASE + 0x1Au)
#define KIV_UCA_IFG KIV_REG16(KIV_UCA_BASE + 0x1Cu)

#define KIV_UCSWRST 0x0001u      /* CTLW0: held in reset */
#define KIV_UCSSEL_SMCLK 0x0080u /* CTLW0: clock from SMCLK */
#define KIV_UCOS16 0x0001u       /* MCTLW: oversampling */
#define KIV_UCRXIE 0x0001u       /* IE */
#define KIV_UCRXIFG 0x0001u      /* IFG */
#define KIV_UCTXIFG 0x0002u      /* IFG */

/* Port function select registers: P1/P2 at 0200h, P3/P4 at 0220h */
#define KIV_P2SEL0 KIV_REG8(0x020Bu)
#define KIV_P2SEL1 KIV_REG8(0x020Du)
#define KIV_P3SEL0 KIV_REG8(0x022Au)
#define KIV_P3SEL1 KIV_REG8(0x022Cu)

/* ---- receive ring, filled by the interrupt ----------------------------- */

/* Indices are single bytes, so the interrupt and KivLoop() each read the
   other's index in one access; one slot stays free to tell full from empty. */
static volatile uint8_t kivRing[KIV_RX_RING];
static volatile uint8_t kivRingHead; /* written by the interrupt only */
static volatile uint8_t kivRingTail; /* written by KivPortGetChar() only */
static volatile uint16_t kivRxLost;  /* characters dropped on a full ring */
static volatile uint32_t kivMs;

#define KIV_RING_MASK ((uint8_t)(KIV_RX_RING - 1))

void KivPortUartIsr(void)
{
    while (KIV_UCA_IFG & KIV_UCRXIFG) {
        /* Reading RXBUF clears the flag. A character that finds the ring
           full is dropped: the agent then refuses the broken frame and the
           PC repeats its request. */
        uint8_t c = (uint8_t)KIV_UCA_RXBUF;
        uint8_t next = (uint8_t)((kivRingHead + 1u) & KIV_RING_MASK);
        if (next != kivRingTail) {
            kivRing[kivRingHead] = c;
            kivRingHead = next;
        } else {
            ++kivRxLost;
        }
    }
}

#if !defined(KIV_UART_VECTOR)
#if KIV_UART == 0 && defined(EUSCI_A0_VECTOR)
#define KIV_UART_VECTOR EUSCI_A0_VECTOR
#elif KIV_UART == 0 && defined(USCI_A0_VECTOR)
#define KIV_UART_VECTOR USCI_A0_VECTOR
#elif KIV_UART == 1 && defined(EUSCI_A1_VECTOR)
#define KIV_UART_VECTOR EUSCI_A1_VECTOR
#elif KIV_UART == 1 && defined(USCI_A1_VECTOR)
#define KIV_UART_VECTOR USCI_A1_VECTOR
#elif KIV_UART == 2 && defined(EUSCI_A2_VECTOR)
#define KIV_UART_VECTOR EUSCI_A2_VECTOR
#elif KIV_UART == 2 && defined(USCI_A2_VECTOR)
#define KIV_UART_VECTOR USCI_A2_VECTOR
#elif KIV_UART == 3 && defined(EUSCI_A3_VECTOR)
#define KIV_UART_VECTOR EUSCI_A3_VECTOR
#elif KIV_UART == 3 && defined(USCI_A3_VECTOR)
#define KIV_UART_VECTOR USCI_A3_VECTOR
#endif
#endif

#if defined(KIV_UART_VECTOR)
void __attribute__((interrupt(KIV_UART_VECTOR))) kivUartInterrupt(void);
void __attribute__((interrupt(KIV_UART_VECTOR))) kivUartInterrupt(void)
{
    KivPortUartIsr();
    KIV_RX_HOOK();
}
#endif

void KivPortAddMs(uint16_t ms) { kivMs += ms; }

uint16_t KivPortRxLost(void) { return kivRxLost; }

/* ---- the port ---------------------------------------------------------- */

void KivPortInit(void)
{
    KIV_UCA_CTLW0 = KIV_UCSWRST;
    KIV_UCA_CTLW0 = KIV_UCSWRST | KIV_UCSSEL_SMCLK; /* 8 data bits, no parity, 1 stop bit */
    KIV_UCA_BRW = KIV_BRW;
    KIV_UCA_MCTLW = (uint16_t)((KIV_BRS << 8) | (KIV_BRF << 4) | KIV_UCOS16);
#if defined(KIV_PINS_P2_0_1)
    KIV_P2SEL1 = (uint8_t)(KIV_P2SEL1 | 0x03u);
    KIV_P2SEL0 = (uint8_t)(KIV_P2SEL0 & ~0x03u);
#elif defined(KIV_PINS_P3_4_5)
    KIV_P3SEL0 = (uint8_t)(KIV_P3SEL0 | 0x30u);
    KIV_P3SEL1 = (uint8_t)(KIV_P3SEL1 & ~0x30u);
#endif
    kivRingHead = 0;
    kivRingTail = 0;
    KIV_UCA_CTLW0 = KIV_UCSSEL_SMCLK; /* out of reset, which clears IE */
    KIV_UCA_IE = KIV_UCRXIE;
}

void KivPortPutChar(uint8_t c)
{
    while (!(KIV_UCA_IFG & KIV_UCTXIFG)) {
    }
    KIV_UCA_TXBUF = c;
}

int KivPortGetChar(void)
{
    uint8_t tail = kivRingTail;
    uint8_t c;
    if (tail == kivRingHead) return -1;
    c = kivRing[tail];
    kivRingTail = (uint8_t)((tail + 1u) & KIV_RING_MASK);
    return c;
}

uint32_t KivPortMs(void)
{
    /* 32 bits take two reads on this CPU: read again until the interrupt
       did not step in between. */
    uint32_t a;
    uint32_t b;
    do {
        a = kivMs;
        b = kivMs;
    } while (a != b);
    return a;
}

/* Below 10000h a plain pointer reaches every byte. Above it the 16-bit
   pointers of the small data model cannot: the address is built in R12 as
   a 20-bit address word (two pushes, POPM.A) and used by an MSP430X
   instruction. The MSP430X instructions are written as their code words,
   so that any assembler for the base instruction set takes them. */
uint8_t KivPortRead(uint32_t adr)
{
    if (adr < 0x10000ul) return *(volatile uint8_t *)(uint16_t)adr;
    {
        register uint16_t r12 __asm__("r12") = (uint16_t)adr;
        register uint16_t r13 __asm__("r13") = (uint16_t)(adr >> 16);
        __asm__ volatile("push r13\n\t"
                         "push r12\n\t"
                         ".word 0x160C\n\t" /* POPM.A #1,R12 */
                         ".word 0x1840\n\t" /* MOVX.B @R12,R12 (extension word) */
                         "mov.b @r12, r12"
                         : "+r"(r12)
                         : "r"(r13)
                         : "memory");
        return (uint8_t)r12;
    }
}

void KivPortWrite(uint32_t adr, uint8_t value)
{
    if (adr < 0x10000ul) {
        *(volatile uint8_t *)(uint16_t)adr = value;
        return;
    }
    {
        register uint16_t r12 __asm__("r12") = (uint16_t)adr;
        register uint16_t r13 __asm__("r13") = (uint16_t)(adr >> 16);
        register uint16_t r14 __asm__("r14") = value;
        __asm__ volatile("push r13\n\t"
                         "push r12\n\t"
                         ".word 0x160C\n\t" /* POPM.A #1,R12 */
                         ".word 0x1840\n\t" /* MOVX.B R14,0(R12) (extension word) */
                         "mov.b r14, 0(r12)"
                         : "+r"(r12)
                         : "r"(r13), "r"(r14)
                         : "memory");
    }
}

int KivPortCall(uint32_t adr)
{
    register uint16_t r12 __asm__("r12") = (uint16_t)adr;
    register uint16_t r13 __asm__("r13") = (uint16_t)(adr >> 16);
    /* The PC's routines may use any register: R4..R11 are kept whole
       (20 bits) around the call, R12..R15 are the caller's anyway. */
    __asm__ volatile(".word 0x147B\n\t" /* PUSHM.A #8,R11 */
                     "push r13\n\t"
                     "push r12\n\t"
                     ".word 0x160C\n\t" /* POPM.A #1,R12 */
                     ".word 0x134C\n\t" /* CALLA R12 */
                     ".word 0x1674"     /* POPM.A #8,R11 */
                     : "+r"(r12), "+r"(r13)
                     :
                     : "r14", "r15", "memory");
    return 1;
}
