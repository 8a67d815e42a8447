/*
 * kiv_port.h - what the KIV target agent needs of the board it runs on.
 *
 * The agent (kiv_agent.c) touches no hardware itself: it calls these seven
 * functions, which a port file provides. kiv_port_msp430_euscia.c is a ready
 * port for the eUSCI_A UART of MSP430FR59xx/FR69xx devices; the simulated
 * target of the PC tools has its own. Write your own for another UART, a
 * USB CDC stack or a different compiler.
 *
 * C99, freestanding: nothing beyond <stdint.h>. All functions are called
 * from KivLoop() (and KivInit()) only, never from an interrupt.
 */
#ifndef KIV_PORT_H
#define KIV_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Once, from KivInit(): set up the UART (and whatever else the port needs).
   May be empty when the application has done it already. */
void KivPortInit(void);

/* Sends one character to the PC. May wait until the UART takes it: the
   agent sends whole answers (at most 533 characters) from KivLoop(). */
void KivPortPutChar(uint8_t c);

/* The next character received from the PC, 0..255, or -1 when none is
   waiting. Characters must come in the order they arrived; a port that
   receives by interrupt keeps them in a ring buffer until asked. */
int KivPortGetChar(void);

/* A free-running millisecond count; it may wrap round. Only differences
   are used (for the life ticks), so its start value does not matter. A
   clock that stands still only stops the periodic life ticks. */
uint32_t KivPortMs(void);

/* One byte of target memory at a 20-bit address (0..FFFFFh), read or
   written as the CPU would, peripherals included. */
uint8_t KivPortRead(uint32_t adr);
void KivPortWrite(uint32_t adr, uint8_t value);

/* Calls the machine code at a 20-bit address as a subroutine with CALLA
   (the PC's routines end with RETA) and returns once it has returned.
   Nonzero: it returned. A port that can notice a routine that runs away (a
   simulator with an instruction budget) returns 0 then, and the agent
   answers nothing; on a real CPU such a routine never comes back. */
int KivPortCall(uint32_t adr);

/* What the ready eUSCI_A port (kiv_port_msp430_euscia.c) adds for the
   application to call: */
/* Moves the millisecond clock on; call it from a periodic timer interrupt
   with the timer's period in ms. */
void KivPortAddMs(uint16_t ms);
/* Takes the received characters into the ring; the port's own interrupt
   calls it, or the application's UART interrupt when it has one. */
void KivPortUartIsr(void);
/* Characters dropped because the ring was full, since power-up. */
uint16_t KivPortRxLost(void);

#ifdef __cplusplus
}
#endif

#endif /* KIV_PORT_H */
