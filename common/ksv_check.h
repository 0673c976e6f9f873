/* Contract checks that stay on in release builds: a violated check prints the condition
 * and the unit that checked it, then aborts. Used where the caller must not get control back. */
#ifndef KSV_CHECK_H
#define KSV_CHECK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints "<unit>: Assertion `<expr>' failed." on standard error and aborts. */
__attribute__((noreturn)) void ksv_check_failed(const char* expr, const char* unit);

#ifdef __cplusplus
}
#endif

#define KSV_CHECK(cond, unit) \
  ((cond) ? (void)0 : ksv_check_failed(#cond, (unit)))

/* For conditions whose printed text must be exactly a given string. */
#define KSV_CHECK_TEXT(cond, text, unit) \
  ((cond) ? (void)0 : ksv_check_failed((text), (unit)))

#endif
