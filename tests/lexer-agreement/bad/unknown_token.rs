fn f() { let _ = 1 € 2; }
