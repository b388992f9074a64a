/* rustc as a program of our own, linked with AddressSanitizer: the rustc
 * binary carries an allocator of its own that a preloaded sanitizer never
 * sees, while this one leaves every allocation of the compiler and of the
 * proc-macro libraries it loads (their Rust side included) to the sanitizer.
 *
 * VELKAN_RUSTC_MAIN is the driver's entry in librustc_driver, the function
 * the rustc binary calls after setting up the standard library; it returns
 * the exit status. The library's standard library reads the arguments itself
 * (through its initialisers on glibc); what std's start-up would add around
 * `main` (the main thread's name, the SIGPIPE setting) is left out, which the
 * compiler, running on threads of its own, does not rely on. */
extern unsigned char VELKAN_RUSTC_MAIN(void);

int main(void) { return VELKAN_RUSTC_MAIN(); }
