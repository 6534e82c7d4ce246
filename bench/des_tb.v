// A testbench for the DES example the Debian iverilog package ships: random plaintext every clock
// cycle and a new random key every 64, dumped whole, for the VCD reader's benchmark.
//
//   iverilog -s des_tb -o des.vvp /usr/share/doc/iverilog/examples/des.v bench/des_tb.v
//   vvp -n des.vvp +cycles=100000 +vcd=/tmp/des.vcd
`timescale 1ns/1ps
module des_tb;
  reg clk = 0;
  reg [1:64] pt = 0;
  reg [1:64] key = 64'h0123456789abcdef;
  wire [1:64] ct;
  integer cycles, i, seed;
  reg [8*1024:1] path;

  des dut(pt, key, ct, clk);

  always #5 clk = ~clk;

  initial begin
    if (!$value$plusargs("cycles=%d", cycles)) cycles = 1000;
    if (!$value$plusargs("vcd=%s", path)) path = "des.vcd";
    seed = 1;
    $dumpfile(path);
    $dumpvars(0, dut);
    for (i = 0; i < cycles; i = i + 1) begin
      @(negedge clk);
      pt = {$random(seed), $random(seed)};
      if (i % 64 == 0) key = {$random(seed), $random(seed)};
    end
    $finish;
  end
endmodule
