fn f() { let _ = 'ab'; }
