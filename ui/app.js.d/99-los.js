// Every part is defined: start the page.
init();
