fn f() { let _ = 0b12; }
