/*
 * Wall-clock timing of generated programs: tic starts the timer, toc gives
 * the seconds since the last tic.
 */
#ifndef ZQV_CODEGEN_TIME_H
#define ZQV_CODEGEN_TIME_H

#include "zqv_codegen.h"

#ifdef __cplusplus
extern "C" {
#endif

void ZQV_tic(void);
/* Seconds since the last ZQV_tic; 0 when the timer was never started. */
double ZQV_toc(void);

#ifdef __cplusplus
}
#endif

#endif /* ZQV_CODEGEN_TIME_H */
